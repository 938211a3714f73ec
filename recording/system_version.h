// The version of the system the engine runs on, which decides the recorder it uses.
//
// Setting (environment):
//   VELLARION_SYSTEM_VERSION  the system's version text ("10.4.11"); "10.14.6" when unset or empty.
#pragma once

#include <cstdint>

namespace vell::recording {

// 0 when the system's version is at least major.minor.patch, err::kSystemVersionTooOld when it is
// lower. A component of -1 accepts any value from there on. Components the version text lacks count
// as 0.
int32_t SystemVersionAtLeast(int32_t major, int32_t minor, int32_t patch);

} // namespace vell::recording
