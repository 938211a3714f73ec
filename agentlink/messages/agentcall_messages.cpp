/*
 * Client and server sides of the agent-call message family. Client functions build a request body
 * field by field at the offsets of the request structs, call through an IRequestChannel and read
 * the one value of a simple reply. The serve helpers check a request's shape, hand its fields to
 * the routines in AgentCallRoutines and answer either with an error reply or with a success reply
 * that carries one value. The server entry points pass kServerStubs and kFirstAgentCall with the
 * request to StubById and ServeById.
 */
#include "agentlink/messages/agentcall_messages.h"

namespace vell::agentlink {
namespace {

// Sends the request, checks its simple reply of that size and reads the one value the reply carries.
template <typename Value>
int32_t Exchange(IRequestChannel& channel, const Message& request, uint32_t replySize, size_t valueOffset,
                 Value& value) {
    // A transport failure from Call is returned as its code before the reply is looked at; a reply
    // that came back with status 0, including a peer-died notice, is left to CheckSimpleReply to
    // judge against the request's id and the expected size.
    Message reply;
    if (Status status = channel.Call(request, reply); !status.ok())
        return status.code();
    if (int32_t status = CheckSimpleReply(reply, request.Id(), replySize); status != 0)
        return status;
    // The value is read only after both checks pass, so on any failure the caller's value is left
    // untouched.
    value = Read<Value>(reply, valueOffset);
    return 0;
}

// Answers a served call: its failure, or a simple reply of that size carrying the one value.
template <typename Value>
void SetReply(Message& reply, int32_t status, uint32_t replySize, size_t valueOffset, Value value) {
    // A failed call gets the error reply alone; the value is not written.
    if (status != 0)
        return SetErrorReply(reply, status);
    SetSuccessReply(reply, replySize, false);
    Write(reply, valueOffset, value);
}

// The caller supplies the message id, so this one builder serves every id whose request has the
// AgentCallRequest layout; the reply's single value is the errcode.
int32_t CallAgent(IRequestChannel& channel, int32_t id, int16_t& errcode, int16_t functionId,
                  const AgentObjectHandle& env, const AgentObjectHandle& parms,
                  const AgentObjectHandle& result) {
    Message request;
    BeginRequest(request, id, sizeof(AgentCallRequest), true, offsetof(AgentCallRequest, ndr), 0);
    Write(request, offsetof(AgentCallRequest, functionId), functionId);
    Write(request, offsetof(AgentCallRequest, env), env);
    Write(request, offsetof(AgentCallRequest, parms), parms);
    Write(request, offsetof(AgentCallRequest, result), result);
    return Exchange(channel, request, sizeof(AgentCallReply), offsetof(AgentCallReply, errcode), errcode);
}

// A request of the wrong shape is answered with the check's status, and the routine is never
// called.
void ServeCall(const Message& request, Message& reply, const AgentCallRoutines& routines) {
    if (int32_t status = CheckRequestShape(request, sizeof(AgentCallRequest), false, 0, 0); status != 0)
        return SetErrorReply(reply, status);
    int16_t errcode = 0;
    // The id reaches the routine cut to 16 bits: an id of 0x00012345 arrives as 0x2345.
    const int32_t status = routines.serve(
        static_cast<uint16_t>(request.Id()), Read<int16_t>(request, offsetof(AgentCallRequest, functionId)),
        Read<AgentObjectHandle>(request, offsetof(AgentCallRequest, env)),
        Read<AgentObjectHandle>(request, offsetof(AgentCallRequest, parms)),
        Read<AgentObjectHandle>(request, offsetof(AgentCallRequest, result)), errcode);
    // The errcode filled by serve reaches the reply only when serve returned 0.
    SetReply(reply, status, sizeof(AgentCallReply), offsetof(AgentCallReply, errcode), errcode);
}

void ServeQuit(const Message& request, Message& reply, const AgentCallRoutines& routines) {
    if (int32_t status = CheckRequestShape(request, sizeof(AgentCallQuitRequest), false, 0, 0); status != 0)
        return SetErrorReply(reply, status);
    int32_t result = 0;
    const int32_t status =
        routines.quit(Read<int32_t>(request, offsetof(AgentCallQuitRequest, argument)), result);
    SetReply(reply, status, sizeof(AgentCallQuitReply), offsetof(AgentCallQuitReply, result), result);
}

} // namespace

#include "agentlink/messages/agentcall_definitions.inc"

// Follows the same pattern as CallAgent with the fixed id kAgentCall_Quit and one int32 argument;
// `result` is set only when the exchange succeeds.
int32_t AgentCall_Quit(IRequestChannel& channel, int32_t& result, int32_t argument) {
    Message request;
    BeginRequest(request, kAgentCall_Quit, sizeof(AgentCallQuitRequest), true,
                 offsetof(AgentCallQuitRequest, ndr), 0);
    Write(request, offsetof(AgentCallQuitRequest, argument), argument);
    return Exchange(channel, request, sizeof(AgentCallQuitReply), offsetof(AgentCallQuitReply, result),
                    result);
}

AgentCallServerStub AgentCallSubsystem_server_routine(const Message& request) {
    return StubById(kServerStubs, kFirstAgentCall, request);
}

// Answers whether ServeById handled the request, with the reply filled as ServeById leaves it.
bool AgentCallSubsystem_server(const Message& request, Message& reply, const AgentCallRoutines& routines) {
    return ServeById(kServerStubs, kFirstAgentCall, request, reply, routines);
}

} // namespace vell::agentlink
