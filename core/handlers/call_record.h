// The host's call record of the current (or last) request to the plug-in's entry. The entry stores it
// first thing; the registration code, the strings, the mouse position and the host-API service read the
// bundle, the API version and the host's call-backs through it.
#pragma once

#include "hostapi/types.h"

#include <cstdint>

namespace vell {

void SetCurrentCallRecord(ExternCallRecord* record);
const ExternCallRecord* CurrentCallRecord();

// The host's plug-in API version of the current record (0 without one).
int16_t HostApiVersion();

} // namespace vell
