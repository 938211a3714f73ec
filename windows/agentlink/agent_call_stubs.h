// The plug-in's client stubs of AgentCallInterface by procedure number (generated table).
#pragma once

#include "windows/agentlink/rpc_types.h"

#include <agent_call.h>

#include <cstddef>

namespace vell::winlink {

inline constexpr size_t kAgentCallProcedures = 67;

// Procedures 1 to 66: (binding, function id, environment, parameters, result) -> the body's error code.
using AgentCallStub = short (*)(handle_t, short, RpcObjectHandle*, RpcObjectHandle*, RpcObjectHandle*);
// Entry 0 is null: AgentCall_Quit has a stub of its own form.
extern const AgentCallStub kAgentCallStubs[kAgentCallProcedures];

} // namespace vell::winlink
