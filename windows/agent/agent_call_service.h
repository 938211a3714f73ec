// The Windows agent's serving of AgentCallInterface: the generated routines hand each call here. A call
// is served only for the host process that started the agent; its body runs on the agent's main thread,
// one at a time, while the calling thread waits. The caller is known from the transport for the current
// call (the handle that widl's stubs hand the routines is the caller's, as it travelled).
#pragma once

#include "windows/agentlink/rpc_types.h"

#include <agent_call.h>

#include <cstdint>

namespace vell::winagent {

// Procedure 0: asks the agent to end once the call has been answered. Answers 0.
LONG ServeQuit(LONG reserved);

// Procedure 1 and up: runs the body of agent-call message 14500 + procedure with the three handles and
// answers its error code; -303 (unknown) where the agent has no body for it.
short ServeAgentCall(int procedure, short functionId, const RpcObjectHandle& environment,
                     const RpcObjectHandle& parameters, const RpcObjectHandle& result);

} // namespace vell::winagent
