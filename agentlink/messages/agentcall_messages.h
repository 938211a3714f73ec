// The agent calls: the plug-in asks the agent to run the body of one function (or to quit). The messages,
// their ids and the body of each are the messages of core/functions.txt.
#pragma once

#include "agentlink/agent_object_handle.h"
#include "agentlink/link_message.h"
#include "agentlink/messages/framing.h"

#include <cstddef>
#include <cstdint>

namespace vell::agentlink {

#include "agentlink/messages/agentcall_ids.inc"

#pragma pack(push, 1)

// The request of every agent call but Quit, and its reply.
struct AgentCallRequest {
    MessageHeader head;
    NdrRecord ndr;
    int16_t functionId;
    uint8_t filler34[2];
    AgentObjectHandle env;
    AgentObjectHandle parms;
    AgentObjectHandle result;
};
struct AgentCallReply {
    MessageHeader head;
    NdrRecord ndr;
    int32_t RetCode;
    int16_t errcode;
    uint8_t filler38[2];
};
// Quit.
struct AgentCallQuitRequest {
    MessageHeader head;
    NdrRecord ndr;
    int32_t argument;
};
struct AgentCallQuitReply {
    MessageHeader head;
    NdrRecord ndr;
    int32_t RetCode;
    int32_t result;
};

#pragma pack(pop)

static_assert(sizeof(AgentCallRequest) == 72);
static_assert(offsetof(AgentCallRequest, head) == 0);
static_assert(offsetof(AgentCallRequest, ndr) == 24);
static_assert(offsetof(AgentCallRequest, functionId) == 32);
static_assert(offsetof(AgentCallRequest, env) == 36);
static_assert(offsetof(AgentCallRequest, parms) == 48);
static_assert(offsetof(AgentCallRequest, result) == 60);
static_assert(sizeof(AgentCallReply) == 40);
static_assert(offsetof(AgentCallReply, head) == 0);
static_assert(offsetof(AgentCallReply, ndr) == 24);
static_assert(offsetof(AgentCallReply, RetCode) == 32);
static_assert(offsetof(AgentCallReply, errcode) == 36);
static_assert(sizeof(AgentCallQuitRequest) == 36);
static_assert(offsetof(AgentCallQuitRequest, head) == 0);
static_assert(offsetof(AgentCallQuitRequest, ndr) == 24);
static_assert(offsetof(AgentCallQuitRequest, argument) == 32);
static_assert(sizeof(AgentCallQuitReply) == 40);
static_assert(offsetof(AgentCallQuitReply, head) == 0);
static_assert(offsetof(AgentCallQuitReply, ndr) == 24);
static_assert(offsetof(AgentCallQuitReply, RetCode) == 32);
static_assert(offsetof(AgentCallQuitReply, result) == 36);

// A message of the function table.
struct AgentCallEntry {
    uint16_t message;
    const char* name;
    const char* function; // the function whose body the message runs ("quit" for Quit)
    int16_t functionId;   // the registered id it is forwarded with; -1: sent by no plug-in handler
};
extern const AgentCallEntry kAgentCalls[kAgentCallCount];

// The client operation of an agent call: sends the call with the three objects and waits for the
// agent's answer. Answers 0 with the body's 16-bit answer in errcode (left untouched otherwise), the
// channel's status, or the reply check's.
using AgentCallClient = int32_t (*)(IRequestChannel& channel, int16_t& errcode, int16_t functionId,
                                    const AgentObjectHandle& env, const AgentObjectHandle& parms,
                                    const AgentObjectHandle& result);
#include "agentlink/messages/agentcall_declarations.inc"
// Asks the agent to quit (argument 0); the reply may never come because the agent is ending.
int32_t AgentCall_Quit(IRequestChannel& channel, int32_t& result, int32_t argument);
// The client operation of an agent call's message, or none for an id without one (Quit included).
AgentCallClient FindAgentCallClient(uint16_t message);

// The routines that serve the family, called after their request's checks (the agent application hands
// its own to the demux): a call runs the body of its message and answers the body's 16-bit result in
// errcode; Quit ends the agent. Each answers 0 or the status of an error reply.
struct AgentCallRoutines {
    int32_t (*serve)(uint16_t message, int16_t functionId, AgentObjectHandle env, AgentObjectHandle parms,
                     AgentObjectHandle result, int16_t& errcode);
    int32_t (*quit)(int32_t argument, int32_t& result);
};

// The agent's demux of the family: runs the stub of the request's id (-303 for an id without one) with
// the routines, and answers whether the request was handled.
bool AgentCallSubsystem_server(const Message& request, Message& reply, const AgentCallRoutines& routines);
using AgentCallServerStub = void (*)(const Message& request, Message& reply,
                                     const AgentCallRoutines& routines);
AgentCallServerStub AgentCallSubsystem_server_routine(const Message& request);

} // namespace vell::agentlink
