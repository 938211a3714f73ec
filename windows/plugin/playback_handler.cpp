// Vell_PlaySound in the Windows plug-in: forwarded to the agent, through the playback wait unless the
// sound plays in the background (windows/agentlink/forwarding_handlers.h).
#include "core/handlers/handlers.h"
#include "windows/agentlink/forwarding_handlers.h"

namespace vell::handlers {

int16_t Vell_PlaySound(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                       HostData* result) {
    return winlink::PlaySoundHandler(functionId, env, parms, result);
}

} // namespace vell::handlers
