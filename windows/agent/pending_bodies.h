// The bodies of the x86-64 test agent (windows/agent/testagent/), which is built without the media bodies,
// for the messages it has no test body for: each records "Feature is not implemented yet." under its
// function's name in the shared page's last-error record, which the plug-in's Vell_GetLastError reads.
#pragma once

#include "agent/agent_calls.h"

#include <cstdint>

namespace vell::winagent {

// The pending body of an agent-call message (14501 and up); null for a message without a function.
agent::AgentBody FindPendingBody(uint16_t message);

} // namespace vell::winagent
