// The host's container data: an ordered list of streams, each a four-character type and its bytes.
// No two streams share a type. A stream holds at most kMaxStreamSize bytes and the whole object at
// most kMaxTotalSize, so that every size fits the API's 32-bit answers.
#pragma once

#include "base/fourcc.h"

#include <cstdint>
#include <vector>

struct HostBinaryDataStream {
    uint32_t type = 0; // the four-character code, first character in the high byte
    std::vector<uint8_t> bytes;

    bool operator==(const HostBinaryDataStream&) const = default;
};

struct HostBinaryData {
    static constexpr uint64_t kMaxStreamSize = uint64_t{1} << 31;
    static constexpr uint64_t kMaxTotalSize = 0xFFFFFFFF;

    std::vector<HostBinaryDataStream> streams;

    bool operator==(const HostBinaryData&) const = default;
    // The index of the stream of that type, or -1.
    int32_t IndexOf(uint32_t type) const;
    uint64_t TotalSize() const;
    // The stream at index; throws InvalidArgument for an index out of range.
    const HostBinaryDataStream& At(int32_t index) const;
};

namespace hostapi::objects {

constexpr uint32_t kStreamFileName = vell::FourCC("FNAM").value();
constexpr uint32_t kStreamSize = vell::FourCC("SIZE").value();

} // namespace hostapi::objects
