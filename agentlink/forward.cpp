#include "agentlink/forward.h"

#include "agentlink/controller.h"
#include "agentlink/messages/agentcall_messages.h"
#include "agentlink/messages/object_table.h"
#include "agentlink/transport.h"
#include "core/shared/error_record.h"
#include "hostapi/host.h"

#include <vector>

namespace vell::agentlink {
namespace {

// Writes the record's "$%d:%s" text into the result, as Vell_GetLastError does.
void AnswerLastErrorLocally(HostData* result, KVSError& record) {
    record.SetContext("Vell_GetLastError");
    AnswerLastErrorText(result, KVSError::kTextSize);
}

// The call through the message's client operation, with the three objects handed out as tokens.
int32_t CallAgent(agentlink::IRequestChannel& channel, uint16_t message, int16_t functionId,
                  const HostExprEnv* env, const HostDataVect* parms, HostData* result, int16_t& errcode) {
    agentlink::AgentCallClient client = agentlink::FindAgentCallClient(message);
    if (client == nullptr)
        return err::kLinkUnknownId;
    return client(channel, errcode, functionId, agentlink::HandOut(env, agentlink::kKindExprEnv),
                  agentlink::HandOut(parms, agentlink::kKindDataVect),
                  agentlink::HandOut(result, agentlink::kKindData));
}

// One attempt: the call on the current send right to the agent's server; invalid destination without one.
int32_t Attempt(uint16_t message, int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                HostData* result, int16_t& errcode) {
    std::shared_ptr<agentlink::LinkChannel> channel = agentlink::GetRPCClientPort();
    if (!channel)
        return err::kSendInvalidDest;
    return CallAgent(*channel, message, functionId, env, parms, result, errcode);
}

// The name of the function whose body the message runs ("" for none).
const char* FunctionOfMessage(uint16_t message) {
    for (const agentlink::AgentCallEntry& entry : agentlink::kAgentCalls) {
        if (entry.message == message)
            return entry.functionId >= 0 ? entry.function : "";
    }
    return "";
}

} // namespace

void AnswerLastErrorText(HostData* result, size_t size) {
    std::vector<char> text(size);
    FormatLastError(text.data(), text.size());
    host::Locale locale(kLocaleCurrent);
    host::DataRef(result).SetAsText(host::Text(text.data()), locale, kNativeText);
}

int32_t FirstAttemptCode(int32_t status) {
    int16_t low = static_cast<int16_t>(status & 0xFFFF);
    return low != 0 ? low : status;
}

Status ForwardCallToAgent(uint16_t message, int16_t functionId, const HostExprEnv* env,
                          const HostDataVect* parms, HostData* result) {
    // Vell_GetLastError that cannot reach the agent answers the failure recorded before it, when there
    // was one: that failure is what its caller asks about.
    const KVSError before = *GetLastErrorRecord();
    KVSError& record = BeginErrorContext("");
    int16_t errcode = 0; // the body's answer, which the plug-in does not use
    int32_t code = 0;
    int32_t status = Attempt(message, functionId, env, parms, result, errcode);
    if (status == err::kSendInvalidDest)
        status = err::kRpcServerUnavailable;
    if (status == err::kRpcServerUnavailable || status == err::kLinkDeadPort) {
        if (!agentlink::CheckLaunchAgent().ok()) {
            code = err::kProcessNotRunning;
        } else {
            status = Attempt(message, functionId, env, parms, result, errcode);
            code = status == err::kLinkDeadPort ? err::kRpcServerUnavailable : status;
        }
    } else if (status != 0) {
        code = FirstAttemptCode(status);
    }
    if (code == 0)
        return Status::Ok();
    // The body never ran, or the agent ended in the middle of it (whose context may be a helper's): the
    // record names the function that was called.
    record.SetContext(FunctionOfMessage(message));
    record.AssignCode(code);
    if (message == agentlink::kAgentCall_GetLastError) {
        if (before.GetCode() != 0)
            record.Assign(before);
        AnswerLastErrorLocally(result, record);
    }
    return code;
}

int16_t ForwardToAgent(uint16_t message, int16_t functionId, const HostExprEnv* env,
                       const HostDataVect* parms, HostData* result) {
    (void)ForwardCallToAgent(message, functionId, env, parms, result);
    return 0;
}

} // namespace vell::agentlink
