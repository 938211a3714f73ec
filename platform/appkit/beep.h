// The system beep, with which a dialog refuses a choice. There is no speaker: a beep is counted, so
// that a test can tell that a dialog beeped.
#pragma once

namespace appkit {

__attribute__((visibility("default"))) void Beep();
// The beeps of this process so far.
__attribute__((visibility("default"))) int BeepCount();

} // namespace appkit
