// The link to the agent process that runs the media bodies, as the plug-in's entry starts and stops it:
// at Init and at Shutdown. The same entry runs in the agent (which plays host to its own copy of the
// plug-in code); there the link is the agent's side of the check-in.
#pragma once

#include "agentlink/link_message.h"
#include "base/unique_fd.h"

#include <cstdint>

namespace vell::agentlink {

// Starts the link controller of the process's role: in the plug-in the endpoints and the shared page
// with the globals record (the agent itself starts later, on the first forwarded call); in the agent its
// check-in with the plug-in that started it. False when that fails.
bool StartAgentLink();
// Tells the agent to quit (the plug-in) and releases the endpoints and the shared page.
void StopAgentLink();

// The agent application names its role before it sends Init through its copy of the entry: the agent
// role and the demux of the forwarded calls. Without it, the link takes the plug-in's role.
void SetAgentLinkRole(int32_t serverType, agentlink::Demux demux);
// The role of the process: agentlink::kServerTypeAgent in the agent, else agentlink::kServerTypePlugin.
int32_t AgentLinkRole();

} // namespace vell::agentlink
