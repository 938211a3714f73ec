// The 16-bit host error codes that this host's object operations answer (BinaryData_Add,
// BinaryData_GetData, Data_SetAsText, FixPt_Divide, DateTime_SetNormalized...). 0 is success; a caller
// treats every other value as a failure and may pass it on to the host.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum HostStatus {
    kHostStatusNoError = 0,
    kHostStatusMissing = 10,     // the requested data is missing (no stream of that type)
    kHostStatusNotUnique = 504,  // a stream of that type is already present
    kHostStatusOutOfRange = 506, // an index, range or size outside what the object holds or allows
    kHostStatusInvalid = 509, // a value that cannot be used: null buffer, unreadable text, division by zero
};

#ifdef __cplusplus
}
#endif
