#include "windows/agent/agent_call_service.h"

#include "agent/agent_calls.h"
#include "agentlink/messages/framing.h"
#include "base/error_codes.h"
#include "windows/agent/agent_runtime.h"
#include "windows/agentlink/agent_call_client.h"

#include <windows.h>

namespace vell::winagent {
namespace {

// Only the host that started the agent may call it; the transport names the caller's process.
void RefuseUnlessHost() {
    unsigned long caller = 0;
    if (I_RpcBindingInqLocalClientPID(nullptr, &caller) != RPC_S_OK || caller == 0 ||
        caller != HostProcessId())
        RpcRaiseException(ERROR_ACCESS_DENIED);
}

} // namespace

LONG ServeQuit(LONG) {
    RefuseUnlessHost();
    RequestQuit();
    return 0;
}

short ServeAgentCall(int procedure, short functionId, const RpcObjectHandle& environment,
                     const RpcObjectHandle& parameters, const RpcObjectHandle& result) {
    RefuseUnlessHost();
    const agent::AgentBody body =
        agent::FindAgentBody(static_cast<uint16_t>(winlink::kFirstAgentCall + procedure));
    if (body == nullptr)
        return static_cast<short>(err::kLinkUnknownId);
    // The body sees the host objects as pointers to their handles, as the proxy expects them.
    agentlink::AgentObjectHandle env = winlink::FromRpc(environment);
    agentlink::AgentObjectHandle parms = winlink::FromRpc(parameters);
    agentlink::AgentObjectHandle res = winlink::FromRpc(result);
    int16_t errcode = 0;
    const std::function<void()> run = [&] {
        errcode = body(functionId, reinterpret_cast<const HostExprEnv*>(&env),
                       reinterpret_cast<const HostDataVect*>(&parms), reinterpret_cast<HostData*>(&res));
    };
    if (!RunOnMainThread(run))
        return static_cast<short>(err::kLinkServerDied);
    return errcode;
}

} // namespace vell::winagent
