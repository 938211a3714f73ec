/*
 * Counts beeps in an atomic counter instead of sounding, so BeepCount can be read from any thread.
 */
#include "platform/appkit/beep.h"

#include <atomic>

namespace vell::platform::appkit {
namespace {

std::atomic<int> g_beeps{0};

} // namespace

void Beep() {
    g_beeps.fetch_add(1);
}

int BeepCount() {
    return g_beeps.load();
}

} // namespace vell::platform::appkit
