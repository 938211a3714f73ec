// The Windows plug-in's handlers of the functions whose bodies run in the agent. The registration table
// names each forwarded function's handler by its agent-call message (ForwardingHandler<message>);
// here the message picks its AgentCallInterface procedure (procedure p carries message 14500 + p). A
// forward never fails towards the host: the handler answers 0, and the link's failure stands in the
// plug-in's last-error record.
#pragma once

#include "hostapi/types.h"
#include "windows/agentlink/agent_call_client.h"

#include <cstdint>

namespace vell {
namespace winlink {

// Forwards the call through the procedure, with the last-error record begun before it (the agent's body
// may record into it) and the link's failure recorded after it. Answers 0.
int16_t ForwardAndRecord(int procedure, int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result);

} // namespace winlink

template <uint16_t Message>
int16_t ForwardingHandler(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                          HostData* result) noexcept {
    constexpr int procedure = Message - winlink::kFirstAgentCall;
    static_assert(procedure >= 1 && procedure < winlink::kAgentCallProcedures, "not an agent-call message");
    try {
        return winlink::ForwardAndRecord(procedure, functionId, env, parms, result);
    } catch (...) {
        return kHostErrorGeneral;
    }
}

namespace winlink {

// Vell_PlaySound (sound, in background, start, end): forwarded at once when parameter 1 is true, else
// through the playback wait, whose own failure (the hot key, the play thread) is the handler's answer.
int16_t PlaySoundHandler(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result) noexcept;

} // namespace winlink
} // namespace vell
