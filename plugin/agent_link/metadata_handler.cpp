// Vell_GetMetadata in the plug-in that forwards: the ID3 tags of MP3 sounds are read here, every other
// input goes to the agent.
#include "agentlink/messages/agentcall_messages.h"
#include "core/handlers/handlers.h"
#include "media/bodies/metadata/metadata_handlers.h"
#include "plugin/agent_link/forwarding_handler.h"

namespace vell::handlers {

int16_t Vell_GetMetadata(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result) {
    return plugin_side::Vell_GetMetadata(functionId, env, parms, result,
                                         &plugin::ForwardingHandler<agentlink::kAgentCall_GetMetadata>);
}

} // namespace vell::handlers
