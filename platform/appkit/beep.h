// The system beep, with which a dialog refuses a choice. There is no speaker: a beep is counted, so
// that a test can tell that a dialog beeped.
#pragma once

#include "platform/export.h"

namespace vell::platform::appkit {

PLATFORM_EXPORT void Beep();
// The beeps of this process so far.
PLATFORM_EXPORT int BeepCount();

} // namespace vell::platform::appkit
