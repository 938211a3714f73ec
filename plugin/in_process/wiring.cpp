// The plug-in that runs every body itself: no agent, the globals record in its own memory and the media
// engine in its own process.
#include "plugin/wiring.h"

#include "core/shared/globals.h"
#include "media/bodies/media_engine.h"

#include <memory>
#include <new>

namespace vell::plugin {
namespace {

// The page that holds the globals record, as the agent link's shared page would.
struct GlobalsPage {
    alignas(VELLARIONGLOBALS) unsigned char bytes[kSharedGlobalsPageSize];
};

std::unique_ptr<GlobalsPage> gPage;

} // namespace

bool StartFunctionBodies() {
    if (gPage)
        return true;
    gPage.reset(new (std::nothrow) GlobalsPage{});
    if (!gPage)
        return false;
    auto* globals = reinterpret_cast<VELLARIONGLOBALS*>(gPage->bytes);
    InitSharedGlobals(globals);
    SetSharedGlobals(globals);
    return true;
}

bool StartOwnMediaEngine(int16_t hostApiVersion) {
    return bodies::StartMediaEngine(hostApiVersion);
}

void StopOwnMediaEngine() {
    bodies::StopMediaEngine();
}

bool FunctionsRegisterWithHost() {
    return true;
}

void StopFunctionBodies() {
    if (!gPage)
        return;
    SetSharedGlobals(nullptr);
    ResetSharedGlobals(reinterpret_cast<VELLARIONGLOBALS*>(gPage->bytes));
    gPage.reset();
}

} // namespace vell::plugin
