// The handler contract's parameter side: the count check and the readers of parameters, with their
// status codes (0 success, -50 index out of range or wrong kind or form, -108 no memory).
#pragma once

#include "hostapi/types.h"

#include <cstdint>
#include <string>

namespace vell {

inline constexpr int kParamOK = 0;
inline constexpr int kParamError = -50;
inline constexpr int kParamNoMemory = -108;

inline constexpr uint16_t kAnyParameterCount = 65535;

// 0 when the count matches (or any count is expected); otherwise the error result 20100 and 1.
int CheckParameterCount(const HostDataVect* parms, uint16_t expected);

// The number of parameters the host passed.
uint32_t ParameterCount(const HostDataVect* parms);

int GetTextParameter(const HostDataVect* parms, uint32_t index, std::string& text);
int GetBooleanParameter(const HostDataVect* parms, uint32_t index, bool& value);
int GetFloatParameter(const HostDataVect* parms, uint32_t index, float& value);
int GetDoubleParameter(const HostDataVect* parms, uint32_t index, double& value);
// The number as a long integer, truncated toward zero and saturated to the range of long.
int GetIntegerParameter(const HostDataVect* parms, uint32_t index, long& value);
// "#RRGGBB" (upper or lower case), blanks and carriage returns around it allowed; red, green, blue.
int GetColorParameter(const HostDataVect* parms, uint32_t index, uint8_t rgb[3]);
// A time "h:m:s[.fraction]" as 16.16 fixed-point seconds; with signed, a leading "-" is consumed and
// reported. -1 passes on a malformed time.
int GetTimeParameter(const HostDataVect* parms, uint32_t index, bool allowSign, int32_t& fixedSeconds,
                     bool& negative);
// A four-character image type code (0 for the empty text); writes error result 20101 or 20102 and
// answers 1 for a text that is no such code, else 0.
int GetImageTypeParameter(const HostDataVect* parms, uint32_t index, uint32_t& type);

// Conversions of host data.
std::string DataToCString(const HostData* data);
std::u16string DataToUnicode(const HostData* data);
void CutAtCR(std::string& text);
void ClearContainerResult(HostData* result);
int16_t AddTypedStream(HostBinaryData* binaryData, uint32_t type, uint32_t size, const void* bytes);

// True for "1", "true", "yes", "ja", "o", "j", "y" in any case.
bool IsTrueWord(std::string text);

} // namespace vell
