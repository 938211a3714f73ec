// The handler contract's parameter side: the count check and the readers of parameters. A reader fails
// with -50 for an index out of range or a parameter of the wrong kind or form.
#pragma once

#include "base/fourcc.h"
#include "base/status.h"
#include "hostapi/types.h"

#include <array>
#include <cstdint>
#include <string>

namespace vell {

inline constexpr uint16_t kAnyParameterCount = 65535;

// Ok when the count matches (or any count is expected); otherwise 20100 with the count's message.
Status CheckParameterCount(const HostDataVect* parms, uint16_t expected);

// The number of parameters the host passed.
uint32_t ParameterCount(const HostDataVect* parms);

Result<std::string> GetTextParameter(const HostDataVect* parms, uint32_t index);
// A boolean word (IsTrueWord).
Result<bool> GetBooleanParameter(const HostDataVect* parms, uint32_t index);
// The parameter as the host reads a boolean: true when its number is not 0 (2, "2", -1 and 0.5 are true;
// "yes" holds no number and is false).
Result<bool> GetHostBooleanParameter(const HostDataVect* parms, uint32_t index);
Result<float> GetFloatParameter(const HostDataVect* parms, uint32_t index);
Result<double> GetDoubleParameter(const HostDataVect* parms, uint32_t index);
// The number as a long integer, truncated toward zero and saturated to the range of long.
Result<long> GetIntegerParameter(const HostDataVect* parms, uint32_t index);
// "#RRGGBB" (upper or lower case), blanks and carriage returns around it allowed; red, green, blue.
Result<std::array<uint8_t, 3>> GetColorParameter(const HostDataVect* parms, uint32_t index);

// A time "h:m:s[.fraction]" as 16.16 fixed-point seconds; with allowSign, a leading "-" is consumed and
// reported. A malformed time fails with -1.
struct ParameterTime {
    int32_t fixedSeconds = 0;
    bool negative = false;
};
Result<ParameterTime> GetTimeParameter(const HostDataVect* parms, uint32_t index, bool allowSign);

// A four-character image type code (none for the empty text); a parameter that is not text fails with
// 20102, a text that is no such code with 20101, each with its message.
Result<FourCC> GetImageTypeParameter(const HostDataVect* parms, uint32_t index);

// Conversions of host data.
std::string DataToCString(const HostData* data);
std::u16string DataToUnicode(const HostData* data);
void CutAtCR(std::string& text);
void ClearContainerResult(HostData* result);
int16_t AddTypedStream(HostBinaryData* binaryData, FourCC type, uint32_t size, const void* bytes);

// True for "1", "true", "yes", "ja", "o", "j", "y" in any case.
bool IsTrueWord(std::string text);

} // namespace vell
