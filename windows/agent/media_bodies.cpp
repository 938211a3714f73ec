// The full agent's set-up: its body table is the Linux agent's (agent/agent_bodies.cpp), the media bodies
// among them, and its media engine runs while it serves, for the host's plug-in API version that the
// plug-in wrote in the globals record.
#include "core/shared/globals.h"
#include "media/bodies/media_engine.h"
#include "windows/agent/agent_runtime.h"

namespace vell::winagent {
namespace {

// The version the engine assumes when the plug-in wrote none, as the Linux agent does.
constexpr int16_t kDefaultHostApiVersion = 55;

} // namespace

bool StartBodies() {
    const VELLARIONGLOBALS* globals = SharedGlobals();
    return StartMediaEngine(globals != nullptr && globals->hostApiVersion != 0
                                ? int16_t(globals->hostApiVersion)
                                : kDefaultHostApiVersion);
}

void StopBodies() {
    StopMediaEngine();
}

} // namespace vell::winagent
