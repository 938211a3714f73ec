// Vell_PlaySound's call in the plug-in that forwards: the body runs in the agent.
#include "agentlink/forward.h"
#include "agentlink/messages/agentcall_messages.h"
#include "plugin/playback_wait.h"

namespace vell::plugin {
namespace {

constexpr size_t kResultCharacters = 127; // as the body cuts its answer

} // namespace

int16_t PlaySoundCall(PlaybackContext& context) {
    // The body answers its last-error record as text; when the link failed, the plug-in answers it.
    if (!ForwardCallToAgent(agentlink::kAgentCall_PlaySound, context.functionId, context.env, context.parms,
                            context.result)
             .ok())
        agentlink::AnswerLastErrorText(context.result, kResultCharacters + 1);
    return 0;
}

} // namespace vell::plugin
