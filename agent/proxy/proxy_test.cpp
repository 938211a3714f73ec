// What the agent's proxy does beyond carrying an operation: the blocks it sends, the handles it makes
// and frees, what it answers when the message fails, and the bounds it keeps on answered blocks.
#include "agent/proxy/roundtrip_test_support.h"

#include "hostapi/host_extensions.h"
#include "hostapi/status.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>

namespace vell::proxytest {
namespace {

using ProxyRule = HostApiRoundTrip;

constexpr int32_t kGone = err::kSendInvalidDest;

TEST_F(ProxyRule, ADeleteOfNoObjectSendsNothing) {
    HostExceptionRecord record{0, 9};
    proxied::FM_Text_Delete(nullptr, &record);
    EXPECT_EQ(record.version, 1);
    EXPECT_EQ(record.code, 0);
    EXPECT_EQ(channel.calls, 0);
}

TEST_F(ProxyRule, WithThePlugInGoneCallsAnswerTheirDefaultsAndTheStatus) {
    auto data = Sample<HostData>(0);
    auto text = Sample<HostText>(0);
    channel.status = kGone;
    HostExceptionRecord record{};

    EXPECT_FALSE(proxied::FM_Data_GetAsBoolean(data.proxy, &record));
    EXPECT_EQ(record.version, -1);
    EXPECT_EQ(record.code, kGone);

    // A constructor still answers its handle, naming no object.
    record = {};
    HostText* made = proxied::FM_Text_Constructor1(&record);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(testing::TokenOf(HandleOf(made)), 0u);
    EXPECT_EQ(HandleOf(made).kind, agentlink::kKindText);
    EXPECT_EQ(record.code, kGone);
    // Its Delete frees the handle all the same (a leak would show under the sanitizer).
    record = {};
    proxied::FM_Text_Delete(made, &record);
    EXPECT_EQ(record.version, -1);
    EXPECT_EQ(record.code, kGone);

    EXPECT_EQ(proxied::FM_Color_White(), nullptr);

    uint16_t units[4] = {1, 2, 3, 4};
    proxied::FM_Text_GetUnicode(text.proxy, units, 0, 4, &record);
    EXPECT_EQ(units[0], 1);
    EXPECT_EQ(units[3], 4);

    Point topLeft{7, 8}, bottomRight{9, 10};
    EXPECT_FALSE(proxy::AgentGetMouseUpPoints(&topLeft, &bottomRight));
    EXPECT_EQ(topLeft.v, 7);
    EXPECT_EQ(bottomRight.h, 10);
}

TEST_F(ProxyRule, AnObjectThePlugInRefusesGivesItsStatus) {
    auto text = Sample<HostText>(0);
    agentlink::ResetHandedOutObjects(); // the handle is now of an earlier agent instance
    HostExceptionRecord record{};
    EXPECT_EQ(proxied::FM_Text_GetSize(text.proxy, &record), 0u);
    EXPECT_EQ(record.version, -1);
    EXPECT_EQ(record.code, err::kLinkBadArguments);
}

TEST_F(ProxyRule, TextsTravelAsBlocksOfTheirForm) {
    auto text = Sample<HostText>(1);
    HostExceptionRecord record{};
    const uint16_t empty[] = {0};
    const uint16_t date[] = {'1', '0', '/', '1', '2', '/', '2', '0', '2', '4', 0};
    const uint32_t wide[] = {'a', 'b', 0};
    struct Case {
        const char* what;
        std::function<void()> call;
        size_t bytes;
    } cases[] = {
        {"a three-character C string and its zero",
         [&] { proxied::FM_Text_Assign(text.proxy, "abc", 1, &record); }, 4},
        {"an empty UTF-16 text: its terminator",
         [&] { proxied::FM_Text_AssignUnicode(text.proxy, empty, &record); }, 2},
        {"wide characters and their zero", [&] { proxied::FM_Text_AssignWide(text.proxy, wide, &record); },
         12},
        {"bytes with a length: exactly the length",
         [&] { proxied::FM_Text_AssignWithLength(text.proxy, "abcdef", 3, 1, &record); }, 3},
        {"UTF-16 with a length: two bytes a unit",
         [&] { proxied::FM_Text_AssignUnicodeWithLength(text.proxy, date, 4, &record); }, 8},
        {"a ten-unit date text: all of it",
         [&] {
             proxied::FM_DateTime_Delete(proxied::FM_DateTime_Constructor2(date, 10, nullptr, &record),
                                         &record);
         },
         20},
    };
    for (const Case& c : cases) {
        channel.requests.clear();
        c.call();
        ASSERT_GE(channel.requests.size(), 1u) << c.what;
        ASSERT_EQ(channel.requests[0].blocks.size(), 1u) << c.what;
        EXPECT_EQ(channel.requests[0].blocks[0].size(), c.bytes) << c.what;
    }
    EXPECT_EQ(FM_Text_GetSize(text.served, &record), 4u);
}

TEST_F(ProxyRule, ABlockLongerThanTheLimitIsNotSent) {
    auto text = Sample<HostText>(1);
    HostExceptionRecord record{};
    // The length is refused before a byte of the text is read.
    proxied::FM_Text_AssignWithLength(text.proxy, "abc", 0x7FFFFFFF, 1, &record);
    EXPECT_EQ(record.version, -1);
    EXPECT_EQ(record.code, err::kLinkNoResources);
    proxied::FM_Text_AssignWideWithLength(text.proxy, nullptr, 0, &record);
    EXPECT_EQ(channel.calls, 1); // only the empty one was sent
}

TEST_F(ProxyRule, AnsweredBlocksNeverExceedWhatWasAskedFor) {
    auto text = Sample<HostText>(0); // 18 characters
    std::array<uint16_t, 12> units;
    units.fill(0xEEEE);
    HostExceptionRecord record{};
    proxied::FM_Text_GetUnicode(text.proxy, units.data(), 0, 10, &record);
    EXPECT_EQ(units[9], 'l');
    EXPECT_EQ(units[10], 0xEEEE);

    // A plug-in that answered more than asked: the reply is refused and nothing is written.
    channel.tamperReply = [](agentlink::Message& reply) {
        reply.blocks[0].resize(40, 'x');
        auto descriptor = agentlink::Read<agentlink::OolDescriptor>(reply, agentlink::kDescriptorsOffset);
        descriptor.size = 40;
        agentlink::Write(reply, agentlink::kDescriptorsOffset, descriptor);
        agentlink::Write(reply, offsetof(agentlink::HostApi_Text_GetUnicode_Reply, sCnt), uint32_t{40});
    };
    units.fill(0xEEEE);
    proxied::FM_Text_GetUnicode(text.proxy, units.data(), 0, 10, &record);
    EXPECT_EQ(record.code, err::kLinkTypeError);
    EXPECT_EQ(units[0], 0xEEEE);
}

TEST_F(ProxyRule, BinaryDataIsCopiedUpToTheAmountAsked) {
    auto data = Sample<HostBinaryData>(0);
    uint8_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    HostExceptionRecord record{};
    EXPECT_EQ(proxied::FM_BinaryData_GetData(data.proxy, 0, 2, 3, buffer, &record), 0);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xE0);
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(buffer[3], 0xEE);
}

// A sealed memory file of `size` bytes of a pattern, mapped read-only as the host keeps one.
struct SealedStream {
    explicit SealedStream(size_t size) : bytes(size) {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
        file = memfd_create("proxy-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        EXPECT_EQ(write(file, bytes.data(), size), static_cast<ssize_t>(size));
        EXPECT_EQ(fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
        block = mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0);
    }
    std::vector<uint8_t> bytes;
    int file = -1;
    void* block = nullptr;
};

// The agent asks for a stream's sealed file by fetching the stream whole: the file the host keeps it in
// comes as itself, and a new descriptor of it is the answer. A stream held otherwise, or small enough to
// travel inline (not fetched then), is missing; for an index past the streams the host's error on asking
// the size is passed on.
TEST_F(ProxyRule, AStreamsSealedFileIsAnsweredAsANewDescriptorOfIt) {
    auto data = Sample<HostBinaryData>(2);
    SealedStream large(300 * 1024);
    SealedStream small(1000);
    const std::array<HostQuadChar*, 3> types = {FM_QuadChar_Constructor2('K', 'V', 'I', 'M', nullptr),
                                                FM_QuadChar_Constructor2('J', 'P', 'E', 'G', nullptr),
                                                FM_QuadChar_Constructor2('P', 'N', 'G', 'f', nullptr)};
    for (size_t i = 0; i < 2; ++i) {
        SealedStream& stream = i == 0 ? large : small;
        ASSERT_EQ(VellHost_BinaryData_AddSealedBlock(data.served, types[i], uint32_t(stream.bytes.size()),
                                                     stream.block, stream.bytes.size(), stream.file, nullptr),
                  0);
    }
    ASSERT_EQ(
        FM_BinaryData_Add(data.served, types[2], uint32_t(large.bytes.size()), large.bytes.data(), nullptr),
        0);
    for (HostQuadChar* type : types)
        FM_QuadChar_Delete(type, nullptr);

    struct Case {
        int32_t index;
        int16_t answer;
        int callsMade; // asking the size, then the stream (never a small one's bytes)
        bool hostError;
    };
    for (const Case c : {Case{0, 0, 2, false}, Case{1, kHostStatusMissing, 2, false},
                         Case{2, kHostStatusMissing, 2, false}, Case{3, kHostStatusInvalid, 1, true}}) {
        SCOPED_TRACE(c.index);
        channel.calls = 0;
        channel.requests.clear();
        HostExceptionRecord record{};
        int32_t file = 99;
        EXPECT_EQ(proxied::VellHost_BinaryData_GetSealedFile(data.proxy, c.index, &file, &record), c.answer);
        EXPECT_EQ(record.code != 0, c.hostError);
        EXPECT_EQ(channel.calls, c.callsMade);
        if (c.answer != 0) {
            EXPECT_EQ(file, -1);
            continue;
        }
        ASSERT_GE(file, 0);
        EXPECT_NE(file, large.file);
        struct stat answered {};
        struct stat kept {};
        ASSERT_EQ(fstat(file, &answered), 0);
        ASSERT_EQ(fstat(large.file, &kept), 0);
        EXPECT_EQ(answered.st_ino, kept.st_ino);
        EXPECT_EQ(fcntl(file, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        close(file);
    }
}

// An object that an accessor lends has one handle however often it is asked for, which the agent never
// frees: a handle for each call would be lost with every call (the agent deletes no borrowed object).
TEST_F(ProxyRule, AnAccessorLendsOneHandleForEachObject) {
    auto vector = Sample<HostDataVect>(0);
    HostExceptionRecord record{};
    const HostData* first = proxied::FM_DataVect_At(vector.proxy, 1, &record);
    const HostData* again = proxied::FM_DataVect_At(vector.proxy, 1, &record);
    const HostData* other = proxied::FM_DataVect_At(vector.proxy, 0, &record);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_NE(testing::TokenOf(HandleOf(first)), testing::TokenOf(HandleOf(other)));
    EXPECT_EQ(HandleOf(first).kind, agentlink::kKindData);
    const HostText* text = proxied::FM_Data_GetAsText(first, &record);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(proxied::FM_Data_GetAsText(first, &record), text);
    EXPECT_EQ(HandleOf(text).kind, agentlink::kKindText);
}

TEST_F(ProxyRule, AssignmentsAnswerTheLeftOperandsOwnHandle) {
    auto left = Sample<HostColor>(0);
    auto right = Sample<HostColor>(1);
    HostExceptionRecord record{};
    EXPECT_EQ(proxied::FM_Color_operatorAS(left.proxy, right.proxy, &record), left.proxy);
    EXPECT_EQ(Describe(left.served), Describe(right.served));
    // Binary data answers a new handle naming its left operand.
    auto data = Sample<HostBinaryData>(0);
    auto other = Sample<HostBinaryData>(1);
    HostBinaryData* answer = proxied::FM_BinaryData_operatorAS(data.proxy, other.proxy, &record);
    EXPECT_NE(answer, data.proxy);
    EXPECT_EQ(testing::TokenOf(HandleOf(answer)), testing::TokenOf(HandleOf(data.proxy)));
    FreeHandle(answer);
}

} // namespace
} // namespace vell::proxytest
