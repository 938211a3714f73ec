// The plug-in's entry point and the host's requests: Init, Idle, Shutdown, DoAppPreferences and
// GetString arrive at FMExternCallProc with the host's call record.
#pragma once

#include "hostapi/types.h"

namespace vell::plugin {

// The plug-in's own API version, answered to an accepted Init.
inline constexpr int64_t kPluginApiVersion = 57;

// The options text answered to GetString 131: the plug-in id and its option letters.
inline constexpr char16_t kPluginOptions[] = u"KV701YnYnnn";

} // namespace vell::plugin

extern "C" __attribute__((visibility("default"))) void FMExternCallProc(ExternCallRecord* record);
