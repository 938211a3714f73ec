// The agent calls through a loopback channel: the plug-in's client stubs, the agent's demux and the
// checks both make.
#include "agentlink/messages/agentcall_messages.h"
#include "testing/loopback_channel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vell::agentlink {

// The agent's routines, as this test sees them: they record what arrived and answer what the test set.
struct ServedCall {
    // Copies of the arguments of the last call the serve routine received; calls counts every
    // call, so a test can prove that no routine ran.
    uint16_t message = 0;
    int16_t functionId = 0;
    AgentObjectHandle env{};
    AgentObjectHandle parms{};
    AgentObjectHandle result{};
    int calls = 0;
};
ServedCall gServed;
int16_t gBodyAnswer = 0;
int32_t gServeStatus = 0;
// -1 rather than 0, so a Quit that carried argument 0 can be told apart from no Quit at all.
int32_t gQuitArgument = -1;

int32_t ServeForTest(uint16_t message, int16_t functionId, AgentObjectHandle env, AgentObjectHandle parms,
                     AgentObjectHandle result, int16_t& errcode) {
    // calls is built from its previous value, so every field is replaced but the count keeps
    // growing across calls within one test.
    gServed = {message, functionId, env, parms, result, gServed.calls + 1};
    // The body's answer is always written, but when gServeStatus is non-zero the stub answers an
    // error reply, so the client must not copy this value out.
    errcode = gBodyAnswer;
    return gServeStatus;
}

int32_t QuitForTest(int32_t argument, int32_t& result) {
    gQuitArgument = argument;
    result = 0;
    return 0;
}

// The agent's demux with the test's routines.
bool ServeAgentCalls(const Message& request, Message& reply) {
    // The demux is the same function the loopback channel calls, and
    // RequestsOfTheWrongShapeAreRefused also calls it directly.
    return AgentCallSubsystem_server(request, reply, AgentCallRoutines{&ServeForTest, &QuitForTest});
}

namespace {

class AgentCalls : public ::testing::Test {
protected:
    void SetUp() override {
        // The routines' state lives in globals that outlive each test, so it is reset before every
        // test.
        gServed = {};
        gBodyAnswer = 0;
        gServeStatus = 0;
        gQuitArgument = -1;
    }

    // A header-only request with the NDR record and no descriptors; the size may deliberately
    // differ from the message's real size, and everything past the header and NDR record stays
    // zero.
    static Message Request(int32_t id, uint32_t size) {
        Message request;
        BeginRequest(request, id, size, true, kNdrOffset, 0);
        return request;
    }

    // The table's first and last ids, and the ids in between that no message has.
    static int32_t FirstId() { return kAgentCalls[0].message; }
    // The range is taken from the table's first and last entries, so these helpers treat the table
    // as ordered by id.
    static int32_t LastId() { return kAgentCalls[std::size(kAgentCalls) - 1].message; }
    // For example, a table holding 14500, 14501 and 14503 gives {14502}.
    static std::vector<int32_t> UnusedIdsInTheRange() {
        std::set<int32_t> used;
        for (const AgentCallEntry& entry : kAgentCalls)
            used.insert(entry.message);
        std::vector<int32_t> unused;
        for (int32_t id = FirstId(); id <= LastId(); ++id)
            if (!used.contains(id))
                unused.push_back(id);
        return unused;
    }

    // Every request sent on this channel is handed straight to the agent's demux, with no other
    // process involved.
    testing::LoopbackChannel channel{ServeAgentCalls};
    // Each object has its own token and kind, so an argument that arrives in the wrong slot shows
    // up.
    const AgentObjectHandle env{0x1111, kKindExprEnv};
    const AgentObjectHandle parms{0x2222, kKindDataVect};
    const AgentObjectHandle result{0x3333, kKindData};
};

// The status is 0 while the body answers -108, which shows that the body's answer travels in
// errcode and not as the call's status; 72 bytes is sizeof(AgentCallRequest).
TEST_F(AgentCalls, ACallReachesTheBodyWithItsObjectsAndAnswersItsErrcode) {
    gBodyAnswer = -108;
    int16_t errcode = 0;
    ASSERT_EQ(AgentCall_ConvertImage(channel, errcode, 91, env, parms, result), 0);
    EXPECT_EQ(errcode, -108);
    EXPECT_EQ(gServed.message, 14517);
    EXPECT_EQ(gServed.functionId, 91);
    EXPECT_EQ(testing::TokenOf(gServed.env), testing::TokenOf(env));
    EXPECT_EQ(gServed.env.kind, kKindExprEnv);
    EXPECT_EQ(testing::TokenOf(gServed.parms), testing::TokenOf(parms));
    EXPECT_EQ(gServed.parms.kind, kKindDataVect);
    EXPECT_EQ(testing::TokenOf(gServed.result), testing::TokenOf(result));
    EXPECT_EQ(gServed.result.kind, kKindData);
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].body.size(), 72u);
    EXPECT_EQ(channel.requests[0].Bits(), kRequestBits);
}

// errcode starts at 1, so a 0 afterwards proves that each client wrote the body's answer.
TEST_F(AgentCalls, EveryMessageOfTheTableIsServedAndFoundByItsId) {
    std::set<uint16_t> served;
    for (const AgentCallEntry& entry : kAgentCalls) {
        if (entry.message == kAgentCall_Quit) {
            EXPECT_EQ(FindAgentCallClient(entry.message), nullptr);
            continue;
        }
        AgentCallClient client = FindAgentCallClient(entry.message);
        ASSERT_NE(client, nullptr) << entry.name;
        int16_t errcode = 1;
        ASSERT_EQ(client(channel, errcode, entry.functionId, env, parms, result), 0) << entry.name;
        EXPECT_EQ(gServed.message, entry.message) << entry.name;
        EXPECT_EQ(errcode, 0);
        served.insert(gServed.message);
    }
    // Every message but Quit, and no id that the table does not hold.
    EXPECT_EQ(served.size(), std::size(kAgentCalls) - 1);
    // Gaps inside the range and the id just past its end must have no client either.
    for (int32_t id : UnusedIdsInTheRange())
        EXPECT_EQ(FindAgentCallClient(static_cast<uint16_t>(id)), nullptr) << id;
    EXPECT_EQ(FindAgentCallClient(static_cast<uint16_t>(LastId() + 1)), nullptr);
}

// The function id travels in the first two bytes of its slot; the other two are not read.
TEST_F(AgentCalls, FunctionIdIgnoresTheRestOfItsSlot) {
    // Bytes 34 and 35 are filler34, which follows the 16-bit functionId at offset 32.
    channel.tamperRequest = [](Message& request) {
        request.body[34] = 0xAB;
        request.body[35] = 0xCD;
    };
    int16_t errcode = 0;
    ASSERT_EQ(AgentCall_GetMetadata(channel, errcode, 93, env, parms, result), 0);
    EXPECT_EQ(gServed.functionId, 93);
}

// 36 bytes is sizeof(AgentCallQuitRequest), which has no object handles.
TEST_F(AgentCalls, QuitCarriesItsArgumentAndAnswersItsResult) {
    int32_t answer = -1;
    ASSERT_EQ(AgentCall_Quit(channel, answer, 0), 0);
    EXPECT_EQ(gQuitArgument, 0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(channel.requests[0].body.size(), 36u);
}

// On the peer's death notice, neither errcode nor Quit's result may be touched.
TEST_F(AgentCalls, AnAgentThatDiesBeforeAnsweringGivesServerDied) {
    channel.peerDied = true;
    int16_t errcode = 7;
    EXPECT_EQ(AgentCall_PlaySound(channel, errcode, 2, env, parms, result), err::kLinkServerDied);
    EXPECT_EQ(errcode, 7);
    int32_t answer = 5;
    EXPECT_EQ(AgentCall_Quit(channel, answer, 0), err::kLinkServerDied);
    EXPECT_EQ(answer, 5);
}

// A send failure of the channel is answered as is, without being mapped to a framing status.
TEST_F(AgentCalls, ChannelFailuresPassThroughUnchanged) {
    channel.status = err::kSendInvalidDest;
    int16_t errcode = 7;
    EXPECT_EQ(AgentCall_Get(channel, errcode, 21, env, parms, result), err::kSendInvalidDest);
    EXPECT_EQ(errcode, 7);
}

// The routine's -42 becomes the RetCode of a 36-byte error reply, which the client answers as its
// status.
TEST_F(AgentCalls, ARoutineFailureComesBackAsAnErrorReply) {
    gServeStatus = -42;
    int16_t errcode = 7;
    EXPECT_EQ(AgentCall_Set(channel, errcode, 23, env, parms, result), -42);
    EXPECT_EQ(errcode, 7);
}

TEST_F(AgentCalls, RequestsOfTheWrongShapeAreRefused) {
    struct Case {
        std::string what;
        int32_t id;
        uint32_t size;
        bool complex;
        int32_t status;
    };
    std::vector<Case> cases = {
        {"call 4 bytes short", 14501, 68, false, err::kLinkBadArguments},
        {"call 4 bytes long", 14501, 76, false, err::kLinkBadArguments},
        {"complex call", 14501, 72, true, err::kLinkBadArguments},
        {"quit 4 bytes long", 14500, 40, false, err::kLinkBadArguments},
        {"id below the range", FirstId() - 1, 72, false, err::kLinkUnknownId},
        {"id above the range", LastId() + 1, 72, false, err::kLinkUnknownId},
    };
    for (int32_t id : UnusedIdsInTheRange())
        cases.push_back({"unused id in the range " + std::to_string(id), id, 72, false, err::kLinkUnknownId});
    for (const Case& c : cases) {
        Message request = Request(c.id, c.size);
        // Setting the complex bit without a descriptor count or blocks must be enough to fail the
        // shape check.
        if (c.complex)
            Write(request, 0, kRequestBits | kComplexBit);
        Message reply;
        const bool handled = ServeAgentCalls(request, reply);
        // Only an unknown id reports the request as unhandled; every case still gets a 36-byte
        // error reply whose id is the request's id + 100.
        EXPECT_EQ(handled, c.status != err::kLinkUnknownId) << c.what;
        EXPECT_EQ(reply.body.size(), kErrorReplySize) << c.what;
        EXPECT_EQ(reply.Size(), kErrorReplySize) << c.what;
        EXPECT_EQ(reply.Id(), c.id + 100) << c.what;
        EXPECT_EQ(Read<int32_t>(reply, kRetCodeOffset), c.status) << c.what;
        // The checks run before the routine, so a refused request never reaches it.
        EXPECT_EQ(gServed.calls, 0) << c.what;
    }
}

TEST_F(AgentCalls, MalformedRepliesAreRefusedAndTheirOutputsNotCopied) {
    struct Case {
        const char* what;
        std::function<void(Message&)> tamper;
        int32_t status;
    } cases[] = {
        {"reply id that is not the request's + 100", [](Message& r) { Write(r, 20, int32_t{14601}); },
         err::kLinkReplyIdMismatch},
        {"notice of the peer's death even with the right size", [](Message& r) { Write(r, 20, int32_t{71}); },
         err::kLinkServerDied},
        {"complex reply", [](Message& r) { Write(r, 0, kReplyBits | kComplexBit); }, err::kLinkTypeError},
        {"36-byte reply with RetCode 0",
         [](Message& r) {
             // An error-sized reply whose RetCode is 0 would read as success, so the check turns
             // it into kLinkTypeError.
             r.body.resize(36);
             Write(r, 4, uint32_t{36});
         },
         err::kLinkTypeError},
        {"size neither 36 nor 40",
         [](Message& r) {
             // The expected reply is 40 bytes and an error reply 36, so 44 matches neither.
             r.body.resize(44);
             Write(r, 4, uint32_t{44});
         },
         err::kLinkTypeError},
        {"header size that is not the body's", [](Message& r) { Write(r, 4, uint32_t{36}); },
         err::kLinkTypeError},
    };
    for (const Case& c : cases) {
        // A non-zero body answer means any output copied from a refused reply would show as 99
        // instead of 7.
        gBodyAnswer = 99;
        channel.tamperReply = c.tamper;
        int16_t errcode = 7;
        EXPECT_EQ(AgentCall_GetSoundInfo(channel, errcode, 6, env, parms, result), c.status) << c.what;
        EXPECT_EQ(errcode, 7) << c.what;
    }
}

} // namespace
} // namespace vell::agentlink
