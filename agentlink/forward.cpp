#include "agentlink/forward.h"

#include "agentlink/controller.h"
#include "agentlink/transport.h"
#include "core/error_record.h"
#include "hostapi/host.h"

#include <cstring>

namespace vell {
namespace {

constexpr int32_t kInvalidDestination = link::kSendInvalidDest;

// Writes the record's "$%d:%s" text into the result, as Vell_GetLastError does.
void AnswerLastErrorLocally(HostData* result, KVSError& record) {
    record.SetContext("Vell_GetLastError");
    char text[512];
    FormatLastError(text, sizeof text);
    host::Locale locale(kLocaleCurrent);
    host::DataRef(result).SetAsText(host::Text(text), locale, kNativeText);
}

// TODO(link-messages): the generated client of the message and the handed-out object tokens.
int32_t CallAgent(link::IRequestChannel& channel, uint16_t message, int16_t functionId, const HostExprEnv*,
                  const HostDataVect*, HostData*, int16_t& errcode) {
    link::Message request;
    request.body.assign(72, 0);
    uint32_t bits = 0x1513;
    uint32_t size = 72;
    int32_t id = message;
    std::memcpy(request.body.data(), &bits, 4);
    std::memcpy(request.body.data() + 4, &size, 4);
    std::memcpy(request.body.data() + 20, &id, 4);
    request.body[28] = 1;
    std::memcpy(request.body.data() + 32, &functionId, 2);
    link::Message reply;
    if (int32_t status = channel.Call(request, reply); status != 0)
        return status;
    if (reply.Id() == link::kPeerDiedNoticeId)
        return -308;
    if (reply.Id() != id + 100)
        return -301;
    int32_t retCode = reply.Field<int32_t>(32);
    if (reply.body.size() == 36)
        return retCode != 0 ? retCode : -300;
    if (reply.body.size() != 40)
        return -300;
    if (retCode == 0)
        errcode = reply.Field<int16_t>(36);
    return retCode;
}

// One attempt: the call on the current send right to the agent's server; invalid destination without one.
int32_t Attempt(uint16_t message, int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                HostData* result, int16_t& errcode) {
    std::shared_ptr<link::LinkChannel> channel = link::GetRPCClientPort();
    if (!channel)
        return kInvalidDestination;
    return CallAgent(*channel, message, functionId, env, parms, result, errcode);
}

} // namespace

int32_t FirstAttemptCode(int32_t status) {
    int16_t low = static_cast<int16_t>(status & 0xFFFF);
    return low != 0 ? low : status;
}

int16_t ForwardToAgent(uint16_t message, int16_t functionId, const HostExprEnv* env,
                       const HostDataVect* parms, HostData* result) {
    KVSError& record = BeginErrorContext("");
    int16_t errcode = 0; // the body's answer, which the plug-in does not use
    int32_t code = 0;
    int32_t status = Attempt(message, functionId, env, parms, result, errcode);
    if (status == kInvalidDestination)
        status = link::kLinkUnavailable;
    if (status == link::kLinkUnavailable || status == link::kLinkDeadPort) {
        if (link::CheckLaunchAgent() < 0) {
            code = kAgentNotRunning;
        } else {
            status = Attempt(message, functionId, env, parms, result, errcode);
            code = status == link::kLinkDeadPort ? link::kLinkUnavailable : status;
        }
    } else if (status != 0) {
        code = FirstAttemptCode(status);
    }
    if (code == 0)
        return 0;
    record.AssignCode(code);
    if (message == kAgentCallGetLastError)
        AnswerLastErrorLocally(result, record);
    return 0;
}

} // namespace vell
