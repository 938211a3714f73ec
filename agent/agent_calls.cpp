#include "agent/agent_calls.h"

#include "agent/agent_application.h"
#include "core/result_text.h"

#include <cstring>
#include <new>

namespace vell {
namespace agent {
namespace {

constexpr int32_t kFirstAgentCall = 14500;
constexpr int32_t kLastAgentCall = 14566;
constexpr int32_t kUnknownId = -303;
constexpr int32_t kBadArguments = -304;
constexpr uint8_t kNdrRecord[8] = {0, 0, 0, 0, 1, 0, 0, 0};

bool gResultTextCreated = false;

void PutReply(link::Message& reply, int32_t id, int32_t retCode, uint32_t size) {
    reply.body.assign(size, 0);
    uint32_t bits = 0x12;
    int32_t replyId = id + 100;
    std::memcpy(reply.body.data(), &bits, 4);
    std::memcpy(reply.body.data() + 4, &size, 4);
    std::memcpy(reply.body.data() + 20, &replyId, 4);
    std::memcpy(reply.body.data() + 24, kNdrRecord, 8);
    std::memcpy(reply.body.data() + 32, &retCode, 4);
}

link::AgentObjectHandle HandleAt(const link::Message& request, size_t offset) {
    link::AgentObjectHandle handle;
    std::memcpy(&handle, request.body.data() + offset, sizeof handle);
    return handle;
}

} // namespace

int32_t DispatchPluginCall(AgentBody body, int16_t& errcode, int16_t functionId, link::AgentObjectHandle env,
                           link::AgentObjectHandle parms, link::AgentObjectHandle result) {
    if (!gResultTextCreated) {
        CreateResultText();
        gResultTextCreated = true;
    }
    // Nothing thrown in a body leaves it: as in the plug-in's handlers, an exception becomes the host
    // error code 1 (out of memory) or 2, and the half-built result text is dropped.
    auto run = [&] {
        try {
            errcode =
                body(functionId, reinterpret_cast<const HostExprEnv*>(&env),
                     reinterpret_cast<const HostDataVect*>(&parms), reinterpret_cast<HostData*>(&result));
        } catch (const std::bad_alloc&) {
            DiscardResultText();
            errcode = kHostErrorOutOfMemory;
        } catch (...) {
            DiscardResultText();
            errcode = kHostErrorGeneral;
        }
    };
    if (IsMainThread())
        run();
    else
        PerformOnMainThread(run);
    return 0;
}

// TODO(link-messages): AgentCallSubsystem_server.
bool AgentCallDemux(const link::Message& request, link::Message& reply) {
    int32_t id = request.Id();
    if (id < kFirstAgentCall || id > kLastAgentCall) {
        PutReply(reply, id, kUnknownId, 36);
        return false;
    }
    bool complex = (request.Bits() & 0x80000000u) != 0;
    size_t expected = id == kFirstAgentCall ? 36 : 72;
    if (complex || request.body.size() != expected || request.Size() != expected) {
        PutReply(reply, id, kBadArguments, 36);
        return true;
    }
    int32_t status;
    int32_t answer = 0;
    if (id == kFirstAgentCall) {
        status = link::AgentCall_Quit_Serve(request.Field<int32_t>(32), answer);
    } else {
        int16_t errcode = 0;
        status = link::AgentCall_Serve(static_cast<uint16_t>(id), request.Field<int16_t>(32),
                                       HandleAt(request, 36), HandleAt(request, 48), HandleAt(request, 60),
                                       errcode);
        answer = static_cast<uint16_t>(errcode);
    }
    if (status != 0) {
        PutReply(reply, id, status, 36);
        return true;
    }
    PutReply(reply, id, 0, 40);
    std::memcpy(reply.body.data() + 36, &answer, id == kFirstAgentCall ? 4 : 2);
    return true;
}

} // namespace agent

int32_t link::AgentCall_Serve(uint16_t message, int16_t functionId, AgentObjectHandle env,
                              AgentObjectHandle parms, AgentObjectHandle result, int16_t& errcode) {
    AgentBody body = FindAgentBody(message);
    if (body == nullptr)
        return -303;
    return agent::DispatchPluginCall(body, errcode, functionId, env, parms, result);
}

int32_t link::AgentCall_Quit_Serve(int32_t, int32_t& result) {
    agent::TerminateAgentApplication();
    result = 0;
    return 0;
}

} // namespace vell
