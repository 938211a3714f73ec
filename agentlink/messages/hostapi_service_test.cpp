// The plug-in's service of the host-API messages, reached through the client stubs over a loopback
// channel (or with raw requests where a request must be malformed): the checks of requests and their
// blocks, the handles, the packed fields, the version gates and the link's own messages.
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/messages/object_table.h"
#include "agentlink/transport.h"
#include "base/sealed_memory_file.h"
#include "core/mouse/mouse_position.h"
#include "hostapi/fm_api.h"
#include "hostapi/host.h"
#include "hostapi/host_errors.h"
#include "hostapi/host_exprenv.h"
#include "hostapi/host_extensions.h"
#include "hostapi/registry.h"
#include "plugin/plugin_entry.h"
#include "testing/loopback_channel.h"
#include "testing/memory_growth.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vell::agentlink {
namespace {

// Views size bytes at data as a span of const bytes without copying them, so the span is valid
// only while the caller's buffer lives.
std::span<const uint8_t> Bytes(const void* data, size_t size) {
    return {static_cast<const uint8_t*>(data), size};
}

// Every test starts with an empty table of handed-out objects and host version 57. TearDown clears
// that table and resets the static call record before handing it back, so call-backs one test sets
// are gone in the next.
class HostApiService : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHandedOutObjects();
        SetHostVersion(57);
    }
    void TearDown() override {
        ResetHandedOutObjects();
        // The record is zeroed first, which drops both call-backs and the version. Only then is it
        // passed back through FMExternCallProc as an idle request.
        callRecord = {};
        callRecord.request = kHostRequestIdle;
        FMExternCallProc(&callRecord);
    }

    // The call record the service reads the host's version and call-backs from.
    static void SetHostVersion(int16_t version) {
        // callRecord is static, so this function can be called from SetUp and from inside a test.
        // The idle request makes FMExternCallProc take the record without starting other work.
        callRecord.apiVersion = version;
        callRecord.request = kHostRequestIdle;
        FMExternCallProc(&callRecord);
    }

    // The handle is good only until the next ResetHandedOutObjects. HandedOutHandles shows that
    // tokens issued before a reset are refused afterwards, even for the same object.
    static AgentObjectHandle Give(const void* object, AgentObjectKind kind) { return HandOut(object, kind); }

    // Sends a raw request and answers the reply's RetCode (or 0 for a success reply).
    Message Serve(Message request) {
        Message reply;
        // The demux's bool answer is dropped here. Callers judge the reply by its size and
        // RetCode.
        HostApiSubsystem_server(request, reply);
        return reply;
    }

    static int32_t RetCode(const Message& reply) {
        // Only a reply of exactly kErrorReplySize bytes is read as an error. Any other size counts
        // as success and yields 0.
        return reply.body.size() == kErrorReplySize ? Read<int32_t>(reply, kRetCodeOffset) : 0;
    }

    // One record is shared by all fixture instances and by the static SetHostVersion. The service
    // keeps reading from it, so fields assigned later in a test take effect.
    inline static ExternCallRecord callRecord{};
    // Each client stub's request goes straight to the demux in this process. The channel keeps the
    // sent requests in `requests` and runs `tamperReply` on a reply before the stub decodes it.
    testing::LoopbackChannel channel{HostApiSubsystem_server};
    // Starting at {0, 0} lets a test see that the service wrote version 1 into the record.
    HostExceptionRecord record{0, 0};
};

// A request of Text_Assign with the block and count given.
Message AssignRequest(const AgentObjectHandle& text, std::string_view block, uint32_t count) {
    using R = HostApi_Text_Assign_Request;
    Message request;
    // The block goes into its descriptor at s, and its count sCnt is written separately. That lets
    // a case make the count and the block disagree.
    BeginRequest(request, 14129, sizeof(R), true, offsetof(R, ndr), 1);
    PutBlock(request, offsetof(R, s), block.data(), block.size());
    Write(request, offsetof(R, self), text);
    Write(request, offsetof(R, sCnt), count);
    Write(request, offsetof(R, encoding), int32_t{kEncodingUTF8});
    return request;
}

// The count must equal the block's size including its terminating zero. "hello" plus its zero is 6
// bytes, so count 6 is taken, while count 5, or 6 bytes with no zero, is refused. A refused
// request gets an error-sized reply and leaves the text alone; a success reply is 44 bytes.
TEST_F(HostApiService, TextAssignNeedsACountThatMatchesItsTerminatedBlock) {
    host::Text text("before");
    const AgentObjectHandle handle = Give(text.get(), kKindText);
    struct Case {
        const char* what;
        std::string_view block;
        uint32_t count;
        int32_t status;
        const char* text;
    } cases[] = {
        {"five bytes and the zero, count 6", std::string_view("hello", 6), 6, 0, "hello"},
        {"count 5 for a 6-byte block", std::string_view("hello", 6), 5, err::kLinkTypeError, "before"},
        {"no terminating zero", std::string_view("hello!", 6), 6, err::kLinkTypeError, "before"},
    };
    for (const Case& c : cases) {
        // The text is reset before each case so that a refused case can be checked against
        // "before".
        text.Assign("before");
        const Message reply = Serve(AssignRequest(handle, c.block, c.count));
        EXPECT_EQ(RetCode(reply), c.status) << c.what;
        EXPECT_EQ(reply.body.size(), c.status == 0 ? 44u : kErrorReplySize) << c.what;
        EXPECT_EQ(text.ToUTF8(), c.text) << c.what;
    }
}

TEST_F(HostApiService, UnicodeBlocksCountTwoByteUnits) {
    host::Text text("before");
    const AgentObjectHandle handle = Give(text.get(), kKindText);
    const char16_t units[] = u"abcd"; // 10 bytes with the zero
    using R = HostApi_Text_AssignUnicode_Request;
    // u"abcd" is 5 two-byte units, or 10 bytes. Count 5 is taken; 10 is refused as a count in
    // bytes. Because 5 runs first, the final text is "abcd".
    for (uint32_t count : {5u, 10u}) {
        Message request;
        BeginRequest(request, 14132, sizeof(R), true, offsetof(R, ndr), 1);
        PutBlock(request, offsetof(R, s), units, sizeof units);
        Write(request, offsetof(R, self), handle);
        Write(request, offsetof(R, sCnt), count);
        EXPECT_EQ(RetCode(Serve(std::move(request))), count == 5 ? 0 : err::kLinkTypeError) << count;
    }
    EXPECT_EQ(text.ToUTF8(), "abcd");
}

TEST_F(HostApiService, ALengthBesideItsBlockMayNotReachPastIt) {
    host::Text text("before");
    const AgentObjectHandle handle = Give(text.get(), kKindText);
    const char bytes[] = {'a', 'b', 'c'};
    using R = HostApi_Text_AssignWithLength_Request;
    // sCnt stays 3 to match the block, and only strlength varies. Lengths 3 and 2 fit inside the
    // block, while 4 would reach past it and is refused. The last accepted case is 2, which leaves
    // "ab".
    for (uint32_t length : {3u, 2u, 4u}) {
        Message request;
        BeginRequest(request, 14133, sizeof(R), true, offsetof(R, ndr), 1);
        PutBlock(request, offsetof(R, s), bytes, sizeof bytes);
        Write(request, offsetof(R, self), handle);
        Write(request, offsetof(R, sCnt), uint32_t{3});
        Write(request, offsetof(R, strlength), length);
        Write(request, offsetof(R, encoding), int32_t{kEncodingUTF8});
        EXPECT_EQ(RetCode(Serve(std::move(request))), length <= 3 ? 0 : err::kLinkTypeError) << length;
    }
    EXPECT_EQ(text.ToUTF8(), "ab");
}

// The stub has no amount argument; the span's length is sent as the stream's size. Five bytes
// therefore give one stream of size 5, with record version 1 and code 0.
TEST_F(HostApiService, BinaryDataAddTakesTheBlocksLengthAsItsAmount) {
    host::BinaryData data;
    host::QuadChar type('J', 'P', 'E', 'G');
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    int16_t answer = -1;
    ASSERT_EQ(HostApi_BinaryData_Add(channel, Give(data.get(), kKindBinaryData),
                                     Give(type.get(), kKindQuadChar), Bytes(bytes, sizeof bytes), &answer,
                                     &record),
              0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.code, 0);
    ASSERT_EQ(data.GetCount(), 1);
    EXPECT_EQ(data.GetSize(0), 5u);
}

// A channel through the transport itself: each request crosses a socket pair as a record and is served.
class TransportChannel : public IRequestChannel {
public:
    // The request really crosses the socket pair as a record that expects a reply. It is received
    // with this process's own pid and uid, within 5000, and then served in-process. The reply does
    // not go back over the socket.
    Status Call(const Message& request, Message& reply) override {
        VELL_RETURN_IF_ERROR(SendRecord(pair_.first.Get(), request, kRecordExpectsReply));
        ReceivedRecord received;
        VELL_RETURN_IF_ERROR(ReceiveRecord(pair_.second.Get(), {::getpid(), ::getuid()}, received, 5000));
        HostApiSubsystem_server(received.message, reply);
        return Status::Ok();
    }
    // One-way sends are refused, so only calls that expect a reply can travel this channel.
    Status Send(const Message&) override { return err::kSendInvalidData; }

private:
    SocketPair pair_ = MakeSocketPair();
};

// A large stream the agent adds is held once by each side on its way: the request borrows the sender's
// bytes (the memfd is filled from them), and the host keeps the memfd's pages as the stream instead of
// reading them into the block and copying that into the stream.
TEST_F(HostApiService, ALargeStreamAddedCrossesWithoutCopies) {
    // 32 << 20 is 33,554,432 bytes. The value i * 7 alone repeats every 256 bytes, which would
    // make every 4096-byte page identical. Adding i / 4093 makes pages differ, so pages moved to
    // the wrong place show up.
    constexpr size_t kSize = size_t{32} << 20;
    std::vector<uint8_t> bytes(kSize);
    for (size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    // readBack is filled with 1s so a GetData that writes nothing cannot match.
    std::vector<uint8_t> readBack(kSize, 1);
    host::BinaryData data;
    host::QuadChar type('K', 'V', 'I', 'M');
    TransportChannel transport;
    int16_t answer = -1;
    // Resident growth is measured only across the add and the read-back. Both vectors are already
    // resident before it starts, so the memfd's 32 MiB is the expected growth.
    const int64_t growth = vell::testing::ResidentGrowthOf([&] {
        ASSERT_EQ(HostApi_BinaryData_Add(transport, Give(data.get(), kKindBinaryData),
                                         Give(type.get(), kKindQuadChar), bytes, &answer, &record),
                  0);
        ASSERT_EQ(data.GetData(0, 0, static_cast<uint32_t>(kSize), readBack.data()), 0);
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(record.code, 0);
    EXPECT_TRUE(readBack == bytes);
    ASSERT_GE(growth, 0);
    if (vell::testing::kResidentPeaksAreMeasurable) {
        // The bound is 1.5 × 32 MiB = 48 MiB. One more full copy of the stream would push growth
        // to about 64 MiB.
        EXPECT_LT(growth, int64_t{kSize} * 3 / 2);
    }
    // The stream outlives every block of the request.
    ResetHandedOutObjects();
    // After the reset no request handle remains. A read of the last 5 bytes, at kSize - 5, shows
    // the stream still holds its pages.
    std::fill(readBack.begin(), readBack.end(), 0);
    ASSERT_EQ(data.GetData(0, kSize - 5, 5, readBack.data()), 0);
    EXPECT_TRUE(std::equal(readBack.begin(), readBack.begin() + 5, bytes.end() - 5));
}

// A stream that came as a sealed file goes back as that same file when the agent asks for all of it,
// not as a copy; a part of it, or a stream the host copied, is answered with copied bytes.
TEST_F(HostApiService, AStreamThatCameAsAFileGoesBackAsIt) {
    // A 1 MiB stream. Its pattern uses a divisor of 4099 so that pages differ, for the same reason
    // as above.
    constexpr size_t kSize = size_t{1} << 20;
    std::vector<uint8_t> bytes(kSize);
    for (size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>(i * 11 + i / 4099);
    host::BinaryData data;
    TransportChannel transport;
    int16_t answer = -1;
    ASSERT_EQ(HostApi_BinaryData_Add(transport, Give(data.get(), kKindBinaryData),
                                     Give(host::QuadChar('K', 'V', 'I', 'M').get(), kKindQuadChar), bytes,
                                     &answer, &record),
              0);
    ASSERT_EQ(answer, 0);
    // Stream 1 is added by the host directly from the caller's bytes. It serves as the case of a
    // stream the host copied.
    ASSERT_EQ(data.Add(host::QuadChar('J', 'P', 'E', 'G'), bytes), 0);
    int32_t held = -1;
    // Stream 0's file is taken by inode and device, then the descriptor is closed. Later answers
    // are compared to this pair.
    ASSERT_EQ(VellHost_BinaryData_GetSealedFile(data.get(), 0, &held, &record), 0);
    struct stat heldFile {};
    ASSERT_EQ(::fstat(held, &heldFile), 0);
    ::close(held);

    struct Case {
        const char* name;
        int32_t index;
        uint32_t offset;
        uint32_t amount;
        bool sameFile;
    };
    // Only the whole of stream 0 may come back as its file. The tail at offset 8, and stream 1,
    // must come back as copied bytes, yet with the same content.
    for (const Case& c :
         {Case{"whole", 0, 0, uint32_t{kSize}, true}, Case{"tail", 0, 8, uint32_t{kSize} - 8, false},
          Case{"copied stream", 1, 0, uint32_t{kSize}, false}}) {
        Block block;
        answer = -1;
        ASSERT_EQ(HostApi_BinaryData_GetData(transport, Give(data.get(), kKindBinaryData), c.index, c.offset,
                                             c.amount, &answer, &block, &record),
                  0)
            << c.name;
        EXPECT_EQ(answer, 0) << c.name;
        EXPECT_EQ(record.code, 0) << c.name;
        // Block equality compares content, so this holds whether the answer came as the file or as
        // a copy.
        EXPECT_TRUE(block == Block::Borrowed({bytes.data() + c.offset, c.amount})) << c.name;
        struct stat answered {};
        // A negative SealedFile() means the block carries no file.
        const bool sameFile = block.SealedFile() >= 0 && ::fstat(block.SealedFile(), &answered) == 0 &&
                              answered.st_ino == heldFile.st_ino && answered.st_dev == heldFile.st_dev;
        EXPECT_EQ(sameFile, c.sameFile) << c.name;
    }
}

// A block handed to a request whole, of a sealed memory file's pages, crosses as that very file: the host
// keeps it (the same inode, nothing copied). The caller's borrowed bytes of a file cross as a new file.
TEST_F(HostApiService, ABlockOfASealedFileHandedToARequestCrossesAsThatFile) {
    const std::vector<uint8_t> bytes(size_t{1} << 20, 0x3C);
    // The file holds 1 MiB of 0x3C. Its inode and device identify it later.
    UniqueFd made = MakeSealedMemoryFile(bytes);
    ASSERT_TRUE(made.Valid());
    struct stat madeFile {};
    ASSERT_EQ(::fstat(made.Get(), &madeFile), 0);
    Block mapped;
    // The mapping gets a dup, so `made` keeps its own descriptor for the fstat comparison.
    ASSERT_TRUE(MapSealedBlock(UniqueFd(::dup(made.Get())), bytes.size(), mapped));
    const Block& whole = mapped; // read through const: a changed block would own a copy of its bytes
    // When handedIn is true, a Block copy of the mapped block is passed, and the host must keep
    // the very same inode. When it is false, only a span over the same pages is passed, which must
    // cross as a new file. The content is equal in both cases.
    for (const bool handedIn : {true, false}) {
        SCOPED_TRACE(handedIn ? "handed in" : "borrowed");
        host::BinaryData data;
        TransportChannel transport;
        int16_t answer = -1;
        const std::span<const uint8_t> view(whole.data(), whole.size());
        ASSERT_EQ(HostApi_BinaryData_Add(transport, Give(data.get(), kKindBinaryData),
                                         Give(host::QuadChar('K', 'V', 'I', 'M').get(), kKindQuadChar),
                                         handedIn ? BlockArgument(Block(whole)) : BlockArgument(view),
                                         &answer, &record),
                  0);
        ASSERT_EQ(answer, 0);
        int32_t held = -1;
        ASSERT_EQ(VellHost_BinaryData_GetSealedFile(data.get(), 0, &held, &record), kHostStatusNoError);
        struct stat heldFile {};
        ASSERT_EQ(::fstat(held, &heldFile), 0);
        ::close(held);
        EXPECT_EQ(heldFile.st_ino == madeFile.st_ino && heldFile.st_dev == madeFile.st_dev, handedIn);
        EXPECT_EQ(data.GetBytes(0), bytes);
    }
}

// When half of the process's descriptors are in use, a stream no longer keeps the file it came in (each
// kept file holds a descriptor): its bytes are kept all the same.
TEST_F(HostApiService, AStreamKeepsNoFileWhenDescriptorsRunShort) {
    const std::vector<uint8_t> bytes(size_t{1} << 20, 0x5C);
    host::BinaryData data;
    TransportChannel transport;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup(0) returns the lowest free descriptor number. It is closed at once, because only the
    // number is needed.
    const int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit low = saved;
    // If the probe is 10, the limit becomes 14, and half of that is 7. Any descriptor received
    // after this is at least 10, so it is above half.
    low.rlim_cur = static_cast<rlim_t>(probe) + 4; // the received file's number is above half of it
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    int16_t answer = -1;
    const int32_t status = HostApi_BinaryData_Add(
        transport, Give(data.get(), kKindBinaryData),
        Give(host::QuadChar('K', 'V', 'I', 'M').get(), kKindQuadChar), bytes, &answer, &record);
    // The limit is restored before any ASSERT on the call's result. A failed assertion would
    // otherwise return and leave the limit low.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(answer, 0);
    int32_t held = -2;
    // kHostStatusMissing shows that no file was kept for stream 0, yet its bytes below still
    // match.
    EXPECT_EQ(VellHost_BinaryData_GetSealedFile(data.get(), 0, &held, &record), kHostStatusMissing);
    EXPECT_EQ(data.GetBytes(0), bytes);
}

// The descriptors this process has open.
size_t OpenDescriptors() {
    // /proc/self/fd lists this process's descriptors. Any descriptor the iterator itself holds is
    // counted in every call, so the counts stay comparable.
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A large stream that the host refuses (its type is there already) leaves the file it came in with
// nobody: no descriptor stays open, however often it is tried, and the stream there keeps its own file.
TEST_F(HostApiService, ARefusedLargeStreamLeavesNoDescriptorOpen) {
    const std::vector<uint8_t> bytes(size_t{1} << 20, 0xA5);
    host::BinaryData data;
    TransportChannel transport;
    const auto add = [&] {
        int16_t answer = -1;
        EXPECT_EQ(HostApi_BinaryData_Add(transport, Give(data.get(), kKindBinaryData),
                                         Give(host::QuadChar('K', 'V', 'I', 'M').get(), kKindQuadChar), bytes,
                                         &answer, &record),
                  0);
        return answer;
    };
    // The first add succeeds and stores a KVIM stream. Each later add of the same type is refused
    // with kHostStatusNotUnique.
    ASSERT_EQ(add(), 0);
    // The count is taken after the first add, so the file kept by stream 0 appears both before and
    // after.
    const size_t before = OpenDescriptors();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(add(), kHostStatusNotUnique);
    EXPECT_EQ(OpenDescriptors(), before);
    int32_t held = -1;
    ASSERT_EQ(VellHost_BinaryData_GetSealedFile(data.get(), 0, &held, &record), kHostStatusNoError);
    ::close(held);
    EXPECT_EQ(data.GetBytes(0), bytes);
}

// A handle a routine answers carries the kind of the object's class, and it looks up to the very
// pointer the host's own call returns.
TEST_F(HostApiService, ReturnedObjectsCarryTheKindOfTheirClass) {
    host::Data data;
    data.SetAsText("2024-01-02 03:04:05", host::Locale(kLocaleCurrent), kNativeTimeStamp);
    AgentObjectHandle answer{};
    ASSERT_EQ(HostApi_Data_GetAsTimeStamp(channel, Give(data.get(), kKindData), &answer, &record), 0);
    EXPECT_EQ(answer.kind, kKindDateTime);
    const HostDateTime* stamp = nullptr;
    ASSERT_TRUE(LookUpHandedOut(answer, kKindDateTime, stamp));
    EXPECT_EQ(stamp, FM_Data_GetAsTimeStamp(data.get(), &record));

    host::CharacterStyle left;
    host::CharacterStyle right;
    ASSERT_EQ(HostApi_CharacterStyle_operatorAS(channel, Give(left.get(), kKindCharacterStyle),
                                                Give(right.get(), kKindCharacterStyle), &answer, &record),
              0);
    EXPECT_EQ(answer.kind, kKindCharacterStyle);
}

TEST_F(HostApiService, AnInOutHandleComesBackAsItWasSent) {
    host::DateTime date;
    host::FixPt seconds(0);
    const AgentObjectHandle sent = Give(seconds.get(), kKindFixPt);
    using R = HostApi_DateTime_GetSeconds_Request;
    Message request;
    // The handle sent at offset 44 is both input and output. The reply is 56 bytes, and its 12
    // bytes at offset 36 must equal those 12 request bytes exactly.
    BeginRequest(request, 14099, sizeof(R), true, offsetof(R, ndr), 0);
    Write(request, offsetof(R, self), Give(date.get(), kKindDateTime));
    Write(request, offsetof(R, results), sent);
    const Message reply = Serve(testing::CopyMessage(request));
    ASSERT_EQ(reply.body.size(), 56u);
    EXPECT_EQ(std::memcmp(reply.body.data() + 36, request.body.data() + 44, 12), 0);
}

TEST_F(HostApiService, PackedFieldsTravelAtTheirTwoByteOffsets) {
    host::CharacterStyle style;
    const AgentObjectHandle handle = Give(style.get(), kKindCharacterStyle);
    // The fields are packed, so font sits at 44, face at 46 and size at 50. The stored style must
    // read back the same three values.
    ASSERT_EQ(HostApi_CharacterStyle_SetFontInformation(channel, handle, 0x1234, 0x0005, 0x0018, &record), 0);
    const Message& sent = channel.requests.back();
    EXPECT_EQ(Read<uint16_t>(sent, 44), 0x1234);
    EXPECT_EQ(Read<uint16_t>(sent, 46), 0x0005);
    EXPECT_EQ(Read<uint16_t>(sent, 50), 0x0018);
    EXPECT_EQ(style.GetFont(), 0x1234);
    EXPECT_EQ(style.GetFace(), 0x0005);
    EXPECT_EQ(style.GetSize(), 0x0018);

    uint16_t font = 0, face = 0, size = 0;
    // The hook reads the raw reply before the stub decodes it. font is at 36, face at 38 and size
    // at 42.
    channel.tamperReply = [](Message& reply) {
        EXPECT_EQ(Read<uint16_t>(reply, 36), 0x1234);
        EXPECT_EQ(Read<uint16_t>(reply, 38), 0x0005);
        EXPECT_EQ(Read<uint16_t>(reply, 42), 0x0018);
    };
    ASSERT_EQ(HostApi_CharacterStyle_GetFontInformation(channel, handle, &font, &face, &size, &record), 0);
    EXPECT_EQ(font, 0x1234);
    EXPECT_EQ(face, 0x0005);
    EXPECT_EQ(size, 0x0018);
}

TEST_F(HostApiService, SizeDataAnswersItsThreeFieldsPacked) {
    host::BinaryData data;
    host::QuadChar sizeType('S', 'I', 'Z', 'E');
    // A SIZE entry of 640 by 480 is added through the host's own call, not through the link.
    ASSERT_EQ(FM_BinaryData_AddSIZEData(const_cast<HostBinaryData*>(data.get()), 640, 480, &record), 0);
    int16_t answer = -1, width = 0, height = 0;
    // In the reply the answer sits at 36, width at 38 and height at 42.
    channel.tamperReply = [](Message& reply) {
        EXPECT_EQ(Read<int16_t>(reply, 36), 0);
        EXPECT_EQ(Read<int16_t>(reply, 38), 640);
        EXPECT_EQ(Read<int16_t>(reply, 42), 480);
    };
    ASSERT_EQ(HostApi_BinaryData_GetSIZEData(channel, Give(data.get(), kKindBinaryData), &answer, &width,
                                             &height, &record),
              0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(HostApiService, ScriptStepRegistrationDependsOnTheHostsVersion) {
    host::QuadChar plugin('T', 'E', 'S', 'T');
    host::Text name("Test Step");
    host::Text definition("");
    host::Text description("");
    // With version 56 the answer is 46, the same answer ExecuteSQL gives. With version 57 the host
    // is reached and answers kRegistrationInvalid; the record code stays 0 either way.
    for (int16_t version : {56, 57}) {
        SetHostVersion(version);
        int16_t answer = 0;
        ASSERT_EQ(HostApi_ExprEnv_RegisterScriptStep(
                      channel, Give(plugin.get(), kKindQuadChar), 7, Give(name.get(), kKindText),
                      Give(definition.get(), kKindText), Give(description.get(), kKindText), 0, 0x1234,
                      &answer, &record),
                  0);
        // The agent's handler is not used: the host is asked to register a step without one, which
        // this host refuses.
        EXPECT_EQ(answer, version == 56 ? 46 : hostapi::kRegistrationInvalid) << version;
        EXPECT_EQ(record.code, 0);
    }
}

TEST_F(HostApiService, ExecuteSqlAnswers46WithoutLookingAtItsHandles) {
    int16_t answer = 0;
    // 0xDEAD was never handed out. The call still succeeds because the routine never looks its
    // handles up.
    const AgentObjectHandle nothing{0xDEAD, kKindText};
    ASSERT_EQ(HostApi_ExprEnv_ExecuteSQL(channel, nothing, nothing, nothing, ',', '\r', &answer, &record), 0);
    EXPECT_EQ(answer, 46);
    // The routine writes {kHostErrorVersion, kHostErrorNone}, which reads as version 1 and code 0.
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.code, 0);
}

TEST_F(HostApiService, WhiteAnswersAHandleWithoutARecord) {
    AgentObjectHandle white{};
    // White takes no record argument. The handle it answers looks up to the host's own
    // FM_Color_White object.
    ASSERT_EQ(HostApi_Color_White(channel, &white), 0);
    const HostColor* color = nullptr;
    ASSERT_TRUE(LookUpHandedOut(white, kKindColor, color));
    EXPECT_EQ(color, FM_Color_White());
    // Serving a copy of the same request again gives a 48-byte reply.
    EXPECT_EQ(Serve(testing::CopyMessage(channel.requests.back())).body.size(), 48u);
}

// Text request 14128 must be exactly 44 bytes. Requests of 40, 48 and 24 bytes are handled but
// refused with kLinkBadArguments. Ids 14236 and 13999 lie outside the family, so the demux answers
// false, yet it still writes an error reply whose id is the request's id plus 100.
TEST_F(HostApiService, RequestsOfTheWrongShapeOrIdAreRefused) {
    struct Case {
        const char* what;
        int32_t id;
        uint32_t size;
        int32_t status;
    } cases[] = {
        {"4 bytes short", 14128, 40, err::kLinkBadArguments},
        {"4 bytes long", 14128, 48, err::kLinkBadArguments},
        {"no arguments where one is due", 14128, 24, err::kLinkBadArguments},
        {"the id after the last", 14236, 44, err::kLinkUnknownId},
        {"the id before the first", 13999, 44, err::kLinkUnknownId},
    };
    host::Text text("abc");
    for (const Case& c : cases) {
        Message request;
        BeginRequest(request, c.id, c.size, true, kNdrOffset, 0);
        Write(request, 32, Give(text.get(), kKindText));
        Message reply;
        EXPECT_EQ(HostApiSubsystem_server(request, reply), c.status != err::kLinkUnknownId) << c.what;
        EXPECT_EQ(reply.body.size(), kErrorReplySize) << c.what;
        EXPECT_EQ(reply.Id(), c.id + 100) << c.what;
        EXPECT_EQ(RetCode(reply), c.status) << c.what;
    }
    Message complexRequest;
    BeginRequest(complexRequest, 14128, 44, true, kNdrOffset, 0);
    // Setting the complex bit on a request that has no block is enough to refuse it.
    Write(complexRequest, 0, kRequestBits | kComplexBit);
    EXPECT_EQ(RetCode(Serve(std::move(complexRequest))), err::kLinkBadArguments);
}

// Every handle is checked before any object is reached. Handles issued before the reset are dead,
// including textHandle for the same object that `current` names now. A wrong kind, an unknown
// token and a raw address are refused as well, and each refusal leaves size at 99.
TEST_F(HostApiService, HandlesAreCheckedBeforeAnyObjectIsTouched) {
    host::Text text("abc");
    const AgentObjectHandle textHandle = Give(text.get(), kKindText);
    // An entry whose object is no object: a routine that dereferenced it would crash.
    const AgentObjectHandle bogus = Give(reinterpret_cast<const void*>(0x10), kKindData);
    const AgentObjectHandle earlier = Give(reinterpret_cast<const void*>(0x20), kKindText);
    ResetHandedOutObjects();
    const AgentObjectHandle current = Give(text.get(), kKindText);
    // 0x10 is handed out again after the reset, as Data. That gives a live token which only its
    // kind can refuse.
    const AgentObjectHandle wrongKind = Give(reinterpret_cast<const void*>(0x10), kKindData);
    struct Case {
        const char* what;
        AgentObjectHandle handle;
    } cases[] = {
        {"a token of another kind", {wrongKind.object, kKindText}},
        {"a token of the right kind asked for as another", wrongKind},
        {"an unknown token", {current.object + 77, kKindText}},
        {"a token of an earlier agent instance", earlier},
        {"a token of an earlier agent instance, reused address", textHandle},
        {"an address", {reinterpret_cast<uintptr_t>(text.get()), kKindText}},
    };
    (void)bogus;
    for (const Case& c : cases) {
        uint32_t size = 99;
        EXPECT_EQ(HostApi_Text_GetSize(channel, c.handle, &size, &record), err::kLinkBadArguments) << c.what;
        EXPECT_EQ(size, 99u) << c.what;
    }
    uint32_t size = 0;
    ASSERT_EQ(HostApi_Text_GetSize(channel, current, &size, &record), 0);
    EXPECT_EQ(size, 3u);
}

TEST_F(HostApiService, OnlyObjectsTheAgentMadeCanBeDeleted) {
    host::Text borrowed("kept");
    // Text lent by the host cannot be deleted through the link, and it keeps its contents.
    EXPECT_EQ(HostApi_Text_Delete(channel, Give(borrowed.get(), kKindText), &record), err::kLinkBadArguments);
    EXPECT_EQ(borrowed.ToUTF8(), "kept");

    AgentObjectHandle made{};
    // Only a constructor's result is owned by the agent. It can be deleted once, and its token is
    // gone afterwards.
    ASSERT_EQ(HostApi_Text_Constructor1(channel, &made, &record), 0);
    const HostText* text = nullptr;
    ASSERT_TRUE(LookUpHandedOut(made, kKindText, text));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(HostApi_Text_Delete(channel, made, &record), 0);
    EXPECT_FALSE(LookUpHandedOut(made, kKindText, text));
    // A second Delete of the same token names nothing.
    EXPECT_EQ(HostApi_Text_Delete(channel, made, &record), err::kLinkBadArguments);
}

TEST_F(HostApiService, AnswerBlocksLargerThanTheLimitAreNotMade) {
    host::BinaryData data;
    host::Text text("abc");
    // kMaxBlockBytes + 1 is one byte past what an answer block may hold.
    const uint32_t tooLarge = static_cast<uint32_t>(kMaxBlockBytes + 1);

    Block block{9};
    int16_t answer = 99;
    // GetData does not fail at the link here. It answers status 0 with record code 1 and clears
    // the 9-byte block.
    ASSERT_EQ(HostApi_BinaryData_GetData(channel, Give(data.get(), kKindBinaryData), 0, 0, tooLarge, &answer,
                                         &block, &record),
              0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.code, 1);
    EXPECT_TRUE(block.empty());

    // A requested buffer size over the limit is refused by the link itself with kLinkNoResources.
    EXPECT_EQ(HostApi_Text_GetBytes(channel, Give(text.get(), kKindText), tooLarge, 0, 3, kEncodingUTF8,
                                    &block, &record),
              err::kLinkNoResources);

    block = Block{9};
    record = {0, 0};
    // (kMaxBlockBytes + 1) / 2 + 1 units make more than kMaxBlockBytes bytes. The block stays
    // empty, yet record code 0 shows no host error.
    ASSERT_EQ(
        HostApi_Text_GetUnicode(channel, Give(text.get(), kKindText), 0, tooLarge / 2 + 1, &block, &record),
        0);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.code, 0);
}

TEST_F(HostApiService, NoAnswerBlockIsMadeThatTheLinkCannotCarry) {
    host::Text text("abc");
    Block block;
    // kMaxBlockSize + 1 is refused in the same way, and the block is left empty.
    EXPECT_EQ(HostApi_Text_GetBytes(channel, Give(text.get(), kKindText), uint32_t{kMaxBlockSize + 1}, 0, 3,
                                    kEncodingUTF8, &block, &record),
              err::kLinkNoResources);
    EXPECT_TRUE(block.empty());
}

TEST_F(HostApiService, TextGettersOfNothingAnswerAnEmptyBlock) {
    host::Text text("abc");
    // Block{9} is not empty, so the getter must clear it on a zero-sized request.
    Block block{9};
    ASSERT_EQ(
        HostApi_Text_GetBytes(channel, Give(text.get(), kKindText), 0, 0, 3, kEncodingUTF8, &block, &record),
        0);
    EXPECT_TRUE(block.empty());
    block = Block{9};
    ASSERT_EQ(HostApi_Text_GetUnicode(channel, Give(text.get(), kKindText), 0, 0, &block, &record), 0);
    EXPECT_TRUE(block.empty());
    block.clear();
    ASSERT_EQ(HostApi_Text_GetUnicode(channel, Give(text.get(), kKindText), 0, 3, &block, &record), 0);
    // Three UTF-16 units come back as 6 bytes, with no terminating zero.
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(std::memcmp(block.data(), u"abc", 6), 0);
}

// The host's call-backs, as the current call record offers them.
std::string gStartedScript;
// The call-backs below record what reached them in these globals, and each returns a distinct
// answer, 3 or 4.
HostExprEnv* gCurrentEnv = nullptr;

int16_t StartScript(const HostText* fileName, const HostText* scriptName, uint8_t control,
                    const HostData* parameter) {
    // The result joins file, script, control and parameter with slashes, so one string shows every
    // argument arrived.
    gStartedScript = host::ConstTextRef(fileName).ToUTF8() + "/" + host::ConstTextRef(scriptName).ToUTF8() +
                     "/" + std::to_string(control) + "/" + host::ConstDataRef(parameter).GetAsText().ToUTF8();
    return 3;
}

int16_t CurrentEnv(HostExprEnv* env) {
    gCurrentEnv = env;
    return 4;
}

// At first neither call-back is set, so both calls answer 46. The call-backs are then assigned
// straight into the static record with no new FMExternCallProc call, and the next requests reach
// them.
TEST_F(HostApiService, TheLinksCallBacksReachTheHostsCallBacks) {
    host::Text file("File");
    host::Text script("Script");
    host::Data parameter;
    parameter.SetAsText("param", host::Locale(kLocaleCurrent));
    host::ExprEnv env;
    const AgentObjectHandle fileHandle = Give(file.get(), kKindText);
    const AgentObjectHandle scriptHandle = Give(script.get(), kKindText);
    const AgentObjectHandle parameterHandle = Give(parameter.get(), kKindData);
    const AgentObjectHandle envHandle = Give(env.get(), kKindExprEnv);

    int16_t answer = 0;
    ASSERT_EQ(HostApi_StartScript(channel, fileHandle, scriptHandle, 2, parameterHandle, &answer), 0);
    EXPECT_EQ(answer, 46); // no call-back offered
    ASSERT_EQ(HostApi_CurrentEnv(channel, envHandle, &answer), 0);
    EXPECT_EQ(answer, 46);

    callRecord.startScriptCallback = StartScript;
    callRecord.currentEnvCallback = CurrentEnv;
    ASSERT_EQ(HostApi_StartScript(channel, fileHandle, scriptHandle, 2, parameterHandle, &answer), 0);
    EXPECT_EQ(answer, 3);
    EXPECT_EQ(gStartedScript, "File/Script/2/param");
    ASSERT_EQ(HostApi_CurrentEnv(channel, envHandle, &answer), 0);
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(gCurrentEnv, env.get());
    // An ExprEnv handle given as the file name fails its kind check, and the request carried 72
    // bytes.
    EXPECT_EQ(HostApi_StartScript(channel, envHandle, scriptHandle, 2, parameterHandle, &answer),
              err::kLinkBadArguments);
    EXPECT_EQ(channel.requests.back().body.size(), 72u);
}

TEST_F(HostApiService, MouseUpPointsAnswerWhatThePlugInKnows) {
    Point expectedTopLeft{}, expectedBottomRight{};
    const bool expected = GetMouseUpPoints(expectedTopLeft, expectedBottomRight);
    // known starts as the opposite of the expected value, so a reply that never writes it fails
    // the check.
    bool known = !expected;
    Point topLeft{-1, -1}, bottomRight{-1, -1};
    ASSERT_EQ(HostApi_GetMouseUpPoints(channel, &known, &topLeft, &bottomRight), 0);
    EXPECT_EQ(known, expected);
    EXPECT_EQ(topLeft.v, expectedTopLeft.v);
    EXPECT_EQ(bottomRight.h, expectedBottomRight.h);
    // The request is 24 bytes and carries no arguments.
    EXPECT_EQ(channel.requests.back().body.size(), 24u);
}

TEST_F(HostApiService, ACheckInWithoutItsPortIsRefused) {
    using R = HostApi_CheckIn_Request;
    Message request;
    // The request says one port is due but carries none, and it is refused with kLinkBadArguments.
    BeginRequest(request, 14235, sizeof(R), false, offsetof(R, ndr), 1);
    Write(request, offsetof(R, processId), int32_t{1234});
    EXPECT_EQ(RetCode(Serve(testing::CopyMessage(request))), err::kLinkBadArguments);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    UniqueFd keep(fds[1]);
    PortDescriptor wrongType{};
    wrongType.disposition = kCopySend;
    // This time a port is present, but its descriptor has type kOolDescriptorType, so the request
    // is refused as a type error instead. keep closes the pipe's write end when the test ends.
    wrongType.type = kOolDescriptorType;
    Write(request, offsetof(R, agentServerPort), wrongType);
    request.ports.emplace_back(fds[0]);
    EXPECT_EQ(RetCode(Serve(testing::CopyMessage(request))), err::kLinkTypeError);
}

} // namespace
} // namespace vell::agentlink
