// The bodies of a Windows agent that is built without the media bodies (the core and media libraries
// are not built for Windows yet): each records "Feature is not implemented yet." under its function's
// name in the shared page's last-error record, which the plug-in's Vell_GetLastError reads, as the
// bodies that are not built yet do in every agent.
#pragma once

#include "agent/agent_calls.h"

#include <cstdint>

namespace vell::winagent {

// The pending body of an agent-call message (14501 and up); null for a message without a function.
AgentBody FindPendingBody(uint16_t message);

} // namespace vell::winagent
