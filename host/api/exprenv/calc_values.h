// The values of calculations: host data objects made through the host API's C++ wrappers. Failures of
// the host throw (host::HostError, host::OutOfMemory, std::runtime_error for a refused value).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "hostapi/calc.h"
#include "hostapi/host.h"
#include "objects/binary_data.h"

namespace hostapi::calc {

inline host::ConstDataRef View(const DataValue& value) {
    return host::ConstDataRef(value.get());
}

DataValue TextValue(std::string_view utf8);
DataValue TextValue(host::ConstTextRef text);
// A number from its decimal text ("-12.5").
DataValue NumberValue(std::string_view decimal);
DataValue NumberValue(host::ConstFixPtRef number);
DataValue NumberValue(int64_t number);

struct Stream {
    vell::FourCC type;
    objects::StreamBytes bytes;
};

// A container holding these streams (their bytes taken over, not copied), then the file-name stream and,
// when width and height are given (not 0), the size stream.
DataValue EmbeddedContainer(std::vector<Stream> streams, std::string_view fileName, int16_t width,
                            int16_t height);
// A container stored by reference: no streams, the reference text.
DataValue ReferenceContainer(std::string_view referenceText);

} // namespace hostapi::calc
