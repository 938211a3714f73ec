// Fuzzes the decoding of the agent link's messages: the input (behind its first byte) is a record as it
// arrives on the link's socket, which the transport decodes; the first byte picks the side that reads
// the message:
//   0  the plug-in, as a host-API request on host objects it handed out (one of each kind but the
//      expression environment); each input is served by a fresh agent instance, and the object tokens
//      of the first instance in the input (high half 1) are moved to that instance's; the sizes of the
//      answer blocks it asks for are kept small. Its reply must be well formed and cross the link intact;
//   1  the agent, as an agent call;
//   2  the agent, as the reply to each host-API call whose reply carries a block, which must stay
//      within the size the call asked for.
#include "agentlink/messages/agentcall_messages.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/messages/object_table.h"
#include "agentlink/transport.h"
#include "core/handlers/call_record.h"
#include "hostapi/host.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

using namespace vell;
using namespace vell::agentlink;

SocketPair channel;
ExternCallRecord callRecord{};

// The message of a record as the transport decodes it; false when it refuses the record.
bool Decode(const uint8_t* data, size_t size, Message& message) {
    if (::send(channel.first.Get(), data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        return false;
    ReceivedRecord record;
    if (!ReceiveRecord(channel.second.Get(), {::getpid(), ::getuid()}, record, kAlreadyReadable).ok())
        return false;
    message = std::move(record.message);
    return true;
}

// The host objects the plug-in hands out to an agent instance, one of each kind, handed out in this order
// (their serial numbers, which tools/link_message_seeds.py writes into the seeds' handles).
struct HandedOut {
    host::BinaryData binary;
    host::Data data;
    host::DataVect list;
    host::DateTime dateTime;
    host::QuadChar code{"ABCD"};
    host::CharacterStyle style;
    host::Color color{10, 20, 30};
    host::FixPt number{1234};
    host::Text text{"a text of the host"};
    host::Locale locale;

    HandedOut() {
        data.SetAsText("1.5", locale);
        list.PushBack(data);
        list.PushBack(data);
        (void)binary.Add(code, 10, "some bytes");
        HandOut(binary.get(), kKindBinaryData);
        HandOut(data.get(), kKindData);
        HandOut(list.get(), kKindDataVect);
        HandOut(dateTime.get(), kKindDateTime);
        HandOut(code.get(), kKindQuadChar);
        HandOut(style.get(), kKindCharacterStyle);
        HandOut(color.get(), kKindColor);
        HandOut(number.get(), kKindFixPt);
        HandOut(text.get(), kKindText);
        HandOut(locale.get(), kKindLocale);
    }
};

// Moves the tokens of the first agent instance in the body to the current instance.
void MoveTokens(Message& message, uint32_t instance) {
    for (size_t at = 0; at + 8 <= message.body.size(); ++at) {
        uint64_t token;
        std::memcpy(&token, message.body.data() + at, 8);
        if (token >> 32 == 1) {
            token = uint64_t{instance} << 32 | (token & 0xFFFFFFFF);
            std::memcpy(message.body.data() + at, &token, 8);
        }
    }
}

// A reply crosses the link intact. Only replies up to this size are sent: larger blocks travel as the
// smaller ones that do not fit inline, and would only cost time.
constexpr size_t kLargestReplySent = size_t{1} << 20;

void CheckCrossesTheLink(const Message& reply) {
    size_t bytes = reply.body.size();
    for (const Block& block : reply.blocks)
        bytes += block.size();
    if (bytes > kLargestReplySent)
        return;
    if (!SendRecord(channel.first.Get(), reply, 0).ok())
        std::abort();
    ReceivedRecord received;
    if (!ReceiveRecord(channel.second.Get(), {::getpid(), ::getuid()}, received, kAlreadyReadable).ok() ||
        received.message.body != reply.body || received.message.blocks != reply.blocks)
        std::abort();
}

int32_t MessageId(std::string_view name) {
    for (const HostApiLayout& layout : kHostApiLayouts)
        if (layout.name == name)
            return layout.id;
    std::abort();
}

// The plug-in makes the answer blocks of three messages as large as the agent asks, up to kMaxBlockBytes,
// and fills and copies them, which takes seconds for the largest: sizes within the limit are brought
// below 1 MiB (the limit itself has its unit test), sizes beyond it stay.
void BoundAnswerSizes(Message& request) {
    constexpr uint32_t kLargestAnswer = uint32_t{1} << 20;
    struct AnswerSize {
        int32_t id;
        size_t offset;
        size_t elementSize;
    };
    static const AnswerSize sizes[] = {
        {MessageId("HostApi_BinaryData_GetData"), offsetof(HostApi_BinaryData_GetData_Request, amount), 1},
        {MessageId("HostApi_Text_GetBytes"), offsetof(HostApi_Text_GetBytes_Request, buffersize), 1},
        {MessageId("HostApi_Text_GetUnicode"), offsetof(HostApi_Text_GetUnicode_Request, size), 2},
    };
    for (const AnswerSize& size : sizes) {
        const uint32_t asked = Read<uint32_t>(request, size.offset);
        if (request.Id() == size.id && asked > kLargestAnswer && asked <= kMaxBlockBytes / size.elementSize)
            Write(request, size.offset, asked % kLargestAnswer);
    }
}

void ServeHostApi(Message request) {
    BoundAnswerSizes(request);
    {
        HandedOut objects;
        MoveTokens(request, static_cast<uint32_t>(HandOut(objects.text.get(), kKindText).object >> 32));
        Message reply;
        HostApiSubsystem_server(request, reply);
        if (reply.Size() != reply.body.size() || reply.Id() != request.Id() + kReplyIdOffset)
            std::abort();
        CheckCrossesTheLink(reply);
    }
    // The instance ends: what it made is released, its tokens name nothing.
    ResetHandedOutObjects();
    ReleaseAbandonedObjects();
}

void ServeAgentCall(const Message& request) {
    const AgentCallRoutines routines{[](uint16_t, int16_t functionId, AgentObjectHandle, AgentObjectHandle,
                                        AgentObjectHandle, int16_t& errcode) {
                                         errcode = functionId;
                                         return int32_t{0};
                                     },
                                     [](int32_t argument, int32_t& result) {
                                         result = argument;
                                         return int32_t{0};
                                     }};
    Message reply;
    AgentCallSubsystem_server(request, reply, routines);
    if (reply.Size() != reply.body.size() || reply.Id() != request.Id() + kReplyIdOffset)
        std::abort();
}

// A channel whose every call is answered by the same reply.
class Answering : public IRequestChannel {
public:
    explicit Answering(const Message& reply) : reply_(reply) {}
    Status Call(const Message&, Message& reply) override {
        reply.body = reply_.body;
        reply.blocks = reply_.blocks;
        return Status::Ok();
    }
    Status Send(const Message&) override { return Status::Ok(); }

private:
    const Message& reply_;
};

void ReadReplies(const Message& reply) {
    constexpr uint32_t kAsked = 64;
    Answering answering(reply);
    const AgentObjectHandle self{uint64_t{1} << 32 | 1, kKindBinaryData};
    Block block;
    int16_t answer = 0;
    HostExceptionRecord record{};
    if (HostApi_BinaryData_GetData(answering, self, 0, 0, kAsked, &answer, &block, &record) == 0 &&
        block.size() > kAsked)
        std::abort();
    block.clear();
    if (HostApi_Text_GetBytes(answering, self, kAsked, 0, kAsked, kEncodingUTF8, &block, &record) == 0 &&
        block.size() > kAsked)
        std::abort();
    block.clear();
    if (HostApi_Text_GetUnicode(answering, self, 0, kAsked, &block, &record) == 0 &&
        block.size() > kAsked * sizeof(char16_t))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    channel = MakeSocketPair();
    if (!channel.first.Valid() || !channel.second.Valid())
        std::abort();
    callRecord.apiVersion = 57;
    SetCurrentCallRecord(&callRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Message message;
    if (!Decode(data + 1, size - 1, message))
        return 0;
    switch (data[0] % 3) {
    case 0:
        ServeHostApi(std::move(message));
        break;
    case 1:
        ServeAgentCall(message);
        break;
    default:
        ReadReplies(message);
        break;
    }
    return 0;
}
