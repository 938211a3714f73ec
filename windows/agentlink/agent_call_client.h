// The plug-in's calls of AgentCallInterface, made on the RPC runtime's raw calls: a failed call answers
// its status, and the runtime's connection is always given back, also when the agent ended mid-call
// (under Wine an exception through the interpreted stub leaves the connection's association behind, and
// every later agent at the endpoint then refuses the binding). The bytes are those of the interface's
// widl stubs, which the agent serves.
#pragma once

#include "windows/agentlink/rpc_types.h"

#include <cstddef>
#include <cstdint>

namespace vell::winlink {

// Procedure p carries agent-call message kFirstAgentCall + p.
inline constexpr int kFirstAgentCall = 14500;
inline constexpr int kAgentCallProcedures = 67;

// Procedures 1 to 66: (function id, environment, parameters, result) -> the body's error code in
// `answer`. Answers 0 or the call's RPC status.
uint32_t CallAgentProcedure(handle_t binding, int procedure, int16_t functionId,
                            const RpcObjectHandle& environment, const RpcObjectHandle& parameters,
                            const RpcObjectHandle& result, int16_t& answer);

// Procedure 0, AgentCall_Quit (argument 0). Answers 0 or the call's RPC status.
uint32_t CallAgentQuit(handle_t binding);

// The request bytes of procedures 1 to 66 (for the layout's test).
inline constexpr size_t kAgentCallRequestBytes = 50;
void PutAgentCallRequest(uint8_t* buffer, int16_t functionId, const RpcObjectHandle& environment,
                         const RpcObjectHandle& parameters, const RpcObjectHandle& result);

} // namespace vell::winlink
