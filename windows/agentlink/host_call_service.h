// What the plug-in's generated routines of HostCallInterface share: the admission of the agent's process,
// one call at a time, the host's own call-backs for the link's operations, and the conversions of wide
// texts (windows/agentlink/wide_text.h).
#pragma once

#include "hostapi/types.h"
#include "windows/agentlink/rpc_types.h"
#include "windows/agentlink/wide_text.h"

#include <host_call.h>

#include <cstddef>
#include <cstdint>

namespace vell::winlink {

// The answer of an operation that the plug-in does not offer (ExecuteSQL, registrations that the host's
// version lacks), with the error pair {1, 0}.
inline constexpr int16_t kNotOfferedHere = 120;

// The host as the link's operations reach it: its API version and its call-backs from the call record,
// and the last click's position (null: none known).
struct LinkHost {
    int16_t apiVersion = 0;
    StartScriptCallback startScript = nullptr;
    CurrentEnvCallback currentEnv = nullptr;
    bool (*mouseUpPoints)(RpcPoint* topLeft, RpcPoint* bottomRight) = nullptr;
};
void SetLinkHost(const LinkHost& host);
int16_t HostExtensionVersion();

// The process whose calls the routines serve (0: none, every call is refused).
void SetAdmittedCaller(uint32_t processId);
uint32_t AdmittedCaller();

// Fails the call (the RPC runtime answers the caller with the status) unless the calling process, as
// the transport knows it for the current call, is the admitted one: access denied (5). (The handle that
// widl's stubs hand the routines is the caller's, as it travelled: it names nothing here.)
void RefuseUnlessAdmitted();
// Fails the call with the status.
[[noreturn]] void FailHostCall(int32_t status);
// Held while a routine works: one call at a time reaches the host. Taking it releases what ended agent
// instances left behind.
class ServingTurn {
public:
    ServingTurn();
    ~ServingTurn();
    ServingTurn(const ServingTurn&) = delete;
    ServingTurn& operator=(const ServingTurn&) = delete;
};

// Runs one routine's work: refuses a caller that is not the admitted process, runs the work alone, and
// fails the call with the status the work answers (0: served). Nothing that needs cleaning up is alive
// when the call fails.
template <typename Work>
void ServeHostCall(Work&& work) {
    RefuseUnlessAdmitted();
    int32_t status = 0;
    {
        ServingTurn turn;
        status = work();
    }
    if (status != 0)
        FailHostCall(status);
}

// The link's operations, against the host's call-backs.
int16_t StartScriptForAgent(const HostText* fileName, const HostText* scriptName, uint8_t control,
                            const HostData* parameter);
int16_t CurrentEnvForAgent(HostExprEnv* env);
unsigned char GetMouseUpPointsForAgent(RpcPoint* topLeft, RpcPoint* bottomRight);

} // namespace vell::winlink
