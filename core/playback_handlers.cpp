// The handlers that combine work in the plug-in with forwarding to the agent.
#include "agentlink/forward.h"
#include "core/globals.h"
#include "core/handlers.h"

namespace vell {
namespace {

constexpr uint16_t kAgentCallPlaySound = 14556;

} // namespace

namespace handlers {

// The sound plays in the agent; the play state tells both sides that a forward is under way.
int16_t Vell_PlaySound(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                       HostData* result) {
    VELLARIONGLOBALS& globals = *SharedGlobals();
    globals.playState = 1;
    int16_t answer = ForwardToAgent(kAgentCallPlaySound, functionId, env, parms, result);
    globals.playState = 0;
    return answer;
}

} // namespace handlers
} // namespace vell
