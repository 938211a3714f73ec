// Vell_PlaySound's call in the plug-in that forwards: the body runs in the agent.
#include "agentlink/forward.h"
#include "agentlink/messages/agentcall_messages.h"
#include "plugin/playback_wait.h"

namespace vell {

int16_t PlaySoundCall(PlaybackContext& context) {
    return ForwardToAgent(link::kAgentCall_PlaySound, context.functionId, context.env, context.parms,
                          context.result);
}

} // namespace vell
