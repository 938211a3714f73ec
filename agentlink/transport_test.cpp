// The link's records and endpoints with raw messages: what crosses, what is refused, who may send, and
// what a caller sees when the peer dies.
#include "agentlink/endpoints.h"
#include "agentlink/transport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace vell::agentlink {
namespace {

constexpr int kLimitMs = 10000; // no receive in these tests waits longer

PeerIdentity Self() {
    return {::getpid(), ::getuid()};
}

// A request body of the framing's shape: a 24-byte header with the id, an NDR record and one value.
Message Request(int32_t id, int32_t value) {
    Message m;
    m.body.assign(36, 0);
    uint32_t size = 36;
    std::memcpy(m.body.data() + 4, &size, 4);
    std::memcpy(m.body.data() + 20, &id, 4);
    std::memcpy(m.body.data() + 32, &value, 4);
    return m;
}

// A child process that only waits to be ended: a living process that is not this one.
class OtherProcess {
public:
    OtherProcess() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~OtherProcess() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    PeerIdentity Identity() const { return {pid_, ::getuid()}; }

private:
    pid_t pid_;
};

// A block that borrows bytes or shares mapped pages: its copies stay valid on their own, and a change
// is made to bytes of the block's own.
TEST(LinkBlock, CopiesAndChangesNeverReachBytesHeldElsewhere) {
    std::vector<uint8_t> bytes(100 * 1024, 7);
    Block borrowed = Block::Borrowed(bytes);
    EXPECT_EQ(std::as_const(borrowed).data(), std::as_const(bytes).data());
    const Block copy = borrowed;
    EXPECT_NE(copy.data(), std::as_const(bytes).data());
    bytes[0] = 8;
    EXPECT_EQ(copy.data()[0], 7);
    borrowed.data()[1] = 9;
    EXPECT_EQ(bytes[1], 7);
    EXPECT_EQ(std::as_const(borrowed).data()[1], 9);

    int unmapped = 0;
    static int* counter;
    counter = &unmapped;
    auto mapping = std::make_shared<BlockMapping>(bytes.data(), bytes.size(),
                                                  [](void*, size_t) noexcept { ++*counter; });
    Block mapped = Block::Mapped(std::move(mapping), 10);
    ASSERT_NE(mapped.SoleMapping(), nullptr);
    {
        const Block shared = mapped;
        EXPECT_EQ(shared.data(), std::as_const(mapped).data());
        EXPECT_EQ(mapped.SoleMapping(), nullptr) << "shared pages are not handed over";
    }
    mapped.push_back(1);
    EXPECT_EQ(mapped.size(), 11u);
    EXPECT_EQ(unmapped, 1) << "the pages went with the last block that shared them";
}

// The inode of the file that a received block's pages map.
ino_t InodeOf(const Block& block) {
    struct stat st {};
    return block.SealedFile() >= 0 && ::fstat(block.SealedFile(), &st) == 0 ? st.st_ino : 0;
}

// A block of `size` bytes that differ from their neighbours.
Block PatternBlock(size_t size) {
    Block bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes.data()[i] = static_cast<uint8_t>(i * 13 + i / 251);
    return bytes;
}

// The block sent in a request over a new pair of sockets, as it is received.
void SendAndReceive(const Block& block, ReceivedRecord& received) {
    SocketPair pair = MakeSocketPair();
    Message m = Request(14010, 1);
    m.blocks.push_back(block);
    ASSERT_EQ(SendRecord(pair.first.Get(), m, 0).code(), 0);
    ASSERT_EQ(ReceiveRecord(pair.second.Get(), Self(), received, kLimitMs).code(), 0);
    ASSERT_EQ(received.message.blocks.size(), 1u);
}

// A received large block that is sent on travels as the sealed file it came in, not as a copy; a part
// of it, which is not the whole file, is copied into a file of its own.
TEST(LinkRecord, AReceivedSealedFileIsSentOnAsItself) {
    SocketPair second = MakeSocketPair();
    const Block bytes = PatternBlock(300 * 1024);
    ReceivedRecord received;
    ASSERT_NO_FATAL_FAILURE(SendAndReceive(bytes, received));
    const Block& block = received.message.blocks.at(0);
    const ino_t inode = InodeOf(block);
    ASSERT_NE(inode, 0u);

    struct Case {
        const char* name;
        size_t size;
        bool sameFile;
    };
    for (const Case& c : {Case{"whole", bytes.size(), true}, Case{"part", bytes.size() - 4096, false}}) {
        Message on = Request(14010, 2);
        on.blocks.push_back(c.sameFile ? block : Block::Borrowed({block.data(), c.size}));
        ASSERT_EQ(SendRecord(second.first.Get(), on, 0).code(), 0) << c.name;
        ReceivedRecord again;
        ASSERT_EQ(ReceiveRecord(second.second.Get(), Self(), again, kLimitMs).code(), 0) << c.name;
        const Block& arrived = again.message.blocks.at(0);
        EXPECT_EQ(InodeOf(arrived) == inode, c.sameFile) << c.name;
        EXPECT_TRUE(arrived == Block::Borrowed({bytes.data(), c.size})) << c.name;
        EXPECT_NE(::fcntl(arrived.SealedFile(), F_GET_SEALS) & F_SEAL_WRITE, 0) << c.name;
    }
}

// A received block copied out in pieces whose pages are dropped on the way still gives every byte, and
// reads the same again afterwards.
TEST(LinkRecord, AReceivedBlockIsCopiedOutWhole) {
    const Block bytes = PatternBlock((size_t{9} << 20) + 4097);
    ReceivedRecord received;
    ASSERT_NO_FATAL_FAILURE(SendAndReceive(bytes, received));
    const Block& block = received.message.blocks.at(0);
    ASSERT_NE(block.SoleMapping(), nullptr);
    std::vector<uint8_t> copied(block.size());
    block.CopyOut(copied.data(), copied.size());
    EXPECT_TRUE(Block::Borrowed(copied) == bytes);
    EXPECT_TRUE(block == bytes);
}

TEST(LinkRecord, CarriesBodyBlocksAndPorts) {
    SocketPair pair = MakeSocketPair();
    ASSERT_TRUE(pair.first.Valid());
    SocketPair carried = MakeSocketPair();

    Message m = Request(14129, 7);
    m.blocks.push_back(Block{'a', 'b', 'c', 0});
    m.blocks.push_back(Block(200 * 1024, 0x5A)); // travels as a sealed memfd
    m.blocks.push_back(Block{});
    m.ports.push_back(std::move(carried.second));
    ASSERT_EQ(SendRecord(pair.first.Get(), m, kRecordExpectsReply).code(), 0);

    ReceivedRecord r;
    ASSERT_EQ(ReceiveRecord(pair.second.Get(), Self(), r, kLimitMs).code(), 0);
    EXPECT_EQ(r.flags, kRecordExpectsReply);
    EXPECT_EQ(r.message.body, m.body);
    EXPECT_EQ(r.message.Id(), 14129);
    ASSERT_EQ(r.message.blocks.size(), 3u);
    EXPECT_EQ(r.message.blocks[0], m.blocks[0]);
    EXPECT_EQ(r.message.blocks[1], m.blocks[1]);
    EXPECT_NE(r.message.blocks[1].SoleMapping(), nullptr) << "the memfd's pages, not a copy of them";
    EXPECT_EQ(r.message.blocks[0].SoleMapping(), nullptr);
    EXPECT_TRUE(r.message.blocks[2].empty());
    ASSERT_EQ(r.message.ports.size(), 1u);
    EXPECT_NE(::fcntl(r.message.ports[0].Get(), F_GETFD) & FD_CLOEXEC, 0);

    // The received port reaches the same socket.
    ASSERT_EQ(SendRecord(r.message.ports[0].Get(), Request(1, 2), 0).code(), 0);
    ReceivedRecord through;
    EXPECT_EQ(ReceiveRecord(carried.first.Get(), Self(), through, kLimitMs).code(), 0);
}

TEST(LinkRecord, RefusesRecordsOfAnotherProcess) {
    OtherProcess other;
    SocketPair pair = MakeSocketPair();
    SocketPair carried = MakeSocketPair();
    Message m = Request(14000, 0);
    m.ports.push_back(std::move(carried.second));
    ASSERT_EQ(SendRecord(pair.first.Get(), m, 0).code(), 0);
    m.ports.clear();
    ReceivedRecord r;
    EXPECT_EQ(ReceiveRecord(pair.second.Get(), other.Identity(), r, kLimitMs).code(),
              err::kReceivePeerRefused);
    EXPECT_TRUE(r.message.ports.empty());
    // The refused record's port was closed: its socket sees the hang-up.
    ReceivedRecord none;
    EXPECT_EQ(ReceiveRecord(carried.first.Get(), Self(), none, kLimitMs).code(), err::kReceivePortDied);
}

TEST(LinkRecord, TellsHangUpAndTimeLimit) {
    SocketPair pair = MakeSocketPair();
    ReceivedRecord r;
    EXPECT_EQ(ReceiveRecord(pair.second.Get(), Self(), r, 10).code(), err::kReceiveTimedOut);
    pair.first.Reset();
    EXPECT_EQ(ReceiveRecord(pair.second.Get(), Self(), r, kLimitMs).code(), err::kReceivePortDied);
    EXPECT_EQ(SendRecord(pair.second.Get(), Request(1, 1), 0).code(), err::kSendInvalidDest);
}

TEST(LinkRecord, RefusesWhatExceedsTheLimits) {
    SocketPair pair = MakeSocketPair();
    Message big;
    big.body.assign(kMaxBodySize + 1, 0);
    EXPECT_EQ(SendRecord(pair.first.Get(), big, 0).code(), err::kSendInvalidData);
    Message blocks;
    blocks.blocks.assign(kMaxBlocks + 1, Block{1});
    EXPECT_EQ(SendRecord(pair.first.Get(), blocks, 0).code(), err::kSendInvalidData);
}

// Raw records that a misbehaving peer could send: each is dropped with its descriptors.
struct RawRecord {
    const char* name;
    RecordHeader header;
    std::vector<RecordBlockEntry> entries;
    size_t payload;      // bytes after the header and the table
    bool memfd = false;  // attach one memfd of `memfdSize` bytes
    bool sealed = false; // seal it against changes
    size_t memfdSize = 0;
};

class MalformedRecord : public ::testing::TestWithParam<RawRecord> {};

TEST_P(MalformedRecord, IsRefused) {
    const RawRecord& raw = GetParam();
    SocketPair pair = MakeSocketPair();
    std::vector<uint8_t> bytes(sizeof raw.header + raw.entries.size() * sizeof(RecordBlockEntry) +
                               raw.payload);
    std::memcpy(bytes.data(), &raw.header, sizeof raw.header);
    if (!raw.entries.empty())
        std::memcpy(bytes.data() + sizeof raw.header, raw.entries.data(),
                    raw.entries.size() * sizeof(RecordBlockEntry));
    iovec part{bytes.data(), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    UniqueFd memfd;
    if (raw.memfd) {
        memfd.Reset(static_cast<int>(::syscall(SYS_memfd_create, "t", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
        ASSERT_EQ(::ftruncate(memfd.Get(), static_cast<off_t>(raw.memfdSize)), 0);
        if (raw.sealed) {
            ASSERT_EQ(::fcntl(memfd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), 0);
        }
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        int fd = memfd.Get();
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ASSERT_GE(::sendmsg(pair.first.Get(), &msg, MSG_NOSIGNAL), 0);
    ReceivedRecord r;
    EXPECT_EQ(ReceiveRecord(pair.second.Get(), Self(), r, kLimitMs).code(), err::kReceiveInvalidData)
        << raw.name;
}

INSTANTIATE_TEST_SUITE_P(
    Records, MalformedRecord,
    ::testing::Values(
        RawRecord{"BadMagic", {0x12345678, 0, 0, 0, 36, 0}, {}, 36},
        RawRecord{"BodyLongerThanSent", {kRecordMagic, 0, 0, 0, 40, 0}, {}, 36},
        RawRecord{"BodyShorterThanSent", {kRecordMagic, 0, 0, 0, 32, 0}, {}, 36},
        RawRecord{"BodyOverLimit", {kRecordMagic, 0, 0, 0, kMaxBodySize + 4, 0}, {}, kMaxBodySize + 4},
        RawRecord{"PortCountWithoutPorts", {kRecordMagic, 0, 0, 1, 36, 0}, {}, 36},
        RawRecord{"InlineSizeDisagrees", {kRecordMagic, 0, 1, 0, 36, 8}, {{4, kBlockInline}}, 44},
        RawRecord{"UnknownPlacement", {kRecordMagic, 0, 1, 0, 36, 0}, {{4, 7}}, 36},
        RawRecord{
            "UnsealedMemfd", {kRecordMagic, 0, 1, 0, 36, 0}, {{4096, kBlockMemfd}}, 36, true, false, 4096},
        RawRecord{
            "MemfdSizeDisagrees", {kRecordMagic, 0, 1, 0, 36, 0}, {{100, kBlockMemfd}}, 36, true, true, 4096},
        RawRecord{"MemfdOverLimit",
                  {kRecordMagic, 0, 1, 0, 36, 0},
                  {{kMaxBlockSize + 1, kBlockMemfd}},
                  36,
                  true,
                  true,
                  4096}),
    [](const ::testing::TestParamInfo<RawRecord>& record) { return std::string(record.param.name); });

// A value whose answer the link cannot carry: a reply body beyond the record's limit.
constexpr int32_t kAnswerTooLargeToSend = -1;

// A demux that answers every request with id + 100 and the request's value doubled, counting calls.
std::atomic<int> gServed{0};
bool EchoDemux(const Message& request, Message& reply) {
    ++gServed;
    reply = Request(request.Id() + 100, request.Field<int32_t>(32) * 2);
    if (request.Field<int32_t>(32) == kAnswerTooLargeToSend)
        reply.body.resize(kMaxBodySize + 1);
    return true;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gServed = 0;
        ASSERT_EQ(server->Start().code(), 0);
        ASSERT_EQ(server->State(), RPCBase::kStateServing);
    }
    void TearDown() override {
        if (server)
            server->Stop();
    }

    std::shared_ptr<LinkChannel> ChannelTo(const PeerIdentity& serverPeer, const PeerIdentity& door) {
        int right = server->SendRightFor(door);
        return std::make_shared<LinkChannel>(UniqueFd(::fcntl(right, F_DUPFD_CLOEXEC, 0)), serverPeer,
                                             nullptr);
    }

    std::shared_ptr<RPCServer> server = std::make_shared<RPCServer>("test.server", &EchoDemux);
};

TEST_F(ServerTest, ThreadsCallAtOnceEachOnItsOwnChannel) {
    std::shared_ptr<LinkChannel> channel = ChannelTo(Self(), Self());
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                Message reply;
                if (channel->Call(Request(14000, t * 1000 + i), reply).ok() && reply.Id() == 14100 &&
                    reply.Field<int32_t>(32) == 2 * (t * 1000 + i))
                    ++good;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good, 200);
    EXPECT_EQ(gServed, 200);
}

TEST_F(ServerTest, OneWayMessagesGetNoReply) {
    std::shared_ptr<LinkChannel> channel = ChannelTo(Self(), Self());
    ASSERT_EQ(channel->Send(Request(14235, 1)).code(), 0);
    Message reply;
    ASSERT_EQ(channel->Call(Request(14001, 4), reply).code(), 0);
    EXPECT_EQ(reply.Id(), 14101); // the one-way message's reply would have come first
    EXPECT_EQ(gServed, 2);
}

TEST_F(ServerTest, AReplyTheLinkCannotCarryEndsTheCallWithAnError) {
    std::shared_ptr<LinkChannel> channel = ChannelTo(Self(), Self());
    Message reply;
    auto call = std::async(std::launch::async,
                           [&] { return channel->Call(Request(14000, kAnswerTooLargeToSend), reply); });
    if (call.wait_for(std::chrono::milliseconds(kLimitMs)) != std::future_status::ready) {
        ADD_FAILURE() << "the call still waits for a reply that was never sent";
        server->Stop();
        server.reset(); // closes the connection, which ends the call
    }
    ASSERT_EQ(call.get().code(), 0);
    EXPECT_EQ(reply.Id(), 14100);
    EXPECT_EQ(reply.body.size(), 36u);
    EXPECT_EQ(reply.Field<int32_t>(32), err::kLinkNoResources);
}

TEST_F(ServerTest, TheStopMessageFromThePeerIsAnOrdinaryRequest) {
    std::shared_ptr<LinkChannel> channel = ChannelTo(Self(), Self());
    Message reply;
    ASSERT_EQ(channel->Call(Request(kStopMessageId, 1), reply).code(), 0);
    EXPECT_EQ(reply.Id(), kStopMessageId + 100);
    EXPECT_EQ(server->State(), RPCBase::kStateServing);
    server->Stop();
    EXPECT_EQ(server->State(), RPCBase::kStateStopped);
}

TEST_F(ServerTest, AProcessThatIsNotThePeerIsNotServed) {
    OtherProcess other;
    // The door belongs to the other process; this one sends through it.
    std::shared_ptr<LinkChannel> channel = ChannelTo(Self(), other.Identity());
    Message reply;
    const Status status = channel->Call(Request(14000, 1), reply);
    // The refused connection is closed: the request cannot be sent, or its reply right dies.
    EXPECT_TRUE(status.code() == err::kSendInvalidDest || (status.ok() && reply.Id() == kPeerDiedNoticeId))
        << status;
    EXPECT_EQ(gServed, 0);
}

TEST_F(ServerTest, CallsNeverUseADescriptorThatASwapClosed) {
    auto client = std::make_shared<RPCClient>("test.client");
    ASSERT_EQ(client->Start().code(), 0);
    auto connect = [&] {
        int right = server->SendRightFor(Self());
        return client->ConnectOnPort(UniqueFd(::fcntl(right, F_DUPFD_CLOEXEC, 0)), Self(), nullptr, false);
    };
    ASSERT_EQ(connect().code(), 0);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            while (!done) {
                std::shared_ptr<LinkChannel> channel = client->Channel();
                Message reply;
                if (!channel || !channel->Call(Request(14000, 3), reply).ok() ||
                    reply.Field<int32_t>(32) != 6)
                    ++failures;
            }
        });
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(connect().code(), 0); // each swap closes the channel before it once its last call is done
    done = true;
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(failures, 0);
    client->Stop();
}

TEST(LinkChannelTest, ThePeersDeathEndsTheCallWithTheNotice) {
    SocketPair door = MakeSocketPair();
    pid_t child = ::fork();
    if (child == 0) {
        // The peer: takes the connection and the request, then dies without answering. A process of its
        // own keeps a copy of the connection open, so that only the pidfd tells the death; that process
        // ends when the caller's door closes, so neither may hold a copy of the caller's end.
        door.first.Reset();
        ReceivedRecord attach;
        if (!ReceiveRecord(door.second.Get(), {::getppid(), ::getuid()}, attach, kLimitMs).ok())
            ::_exit(1);
        ReceivedRecord request;
        (void)ReceiveRecord(attach.message.ports[0].Get(), {::getppid(), ::getuid()}, request, kLimitMs);
        if (::fork() == 0) {
            ReceivedRecord none;
            (void)ReceiveRecord(door.second.Get(), {}, none, kLimitMs);
            ::_exit(0);
        }
        ::_exit(0);
    }
    door.second.Reset();
    auto pidfd = std::make_shared<UniqueFd>(OpenPidfd(child));
    ASSERT_TRUE(pidfd->Valid());
    LinkChannel channel(std::move(door.first), {child, ::getuid()}, pidfd);
    Message reply;
    EXPECT_EQ(channel.Call(Request(14000, 1), reply).code(), 0);
    EXPECT_EQ(reply.Id(), kPeerDiedNoticeId);
    EXPECT_TRUE(channel.PeerDied());
    ::waitpid(child, nullptr, 0);
    // The endpoint is gone for good: the next call cannot be sent.
    EXPECT_EQ(channel.Call(Request(14000, 1), reply).code(), err::kSendInvalidDest);
}

TEST(RPCClientTest, ThePeersDeathDropsTheChannel) {
    OtherProcess* other = new OtherProcess;
    std::atomic<int> notices{0};
    auto client = std::make_shared<RPCClient>("test.client", [&](const PeerIdentity&) { ++notices; });
    ASSERT_EQ(client->Start().code(), 0);
    SocketPair door = MakeSocketPair();
    auto pidfd = std::make_shared<UniqueFd>(OpenPidfd(other->Identity().pid));
    ASSERT_EQ(client->ConnectOnPort(std::move(door.first), other->Identity(), pidfd, true).code(), 0);
    ASSERT_NE(client->Channel(), nullptr);
    delete other; // killed and reaped
    for (int i = 0; i < 1000 && notices == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(client->Channel(), nullptr);
    client->Stop();
    EXPECT_EQ(client->State(), RPCBase::kStateStopped);
}

} // namespace
} // namespace vell::agentlink
