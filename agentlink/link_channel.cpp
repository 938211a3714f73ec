#include "agentlink/link_channel.h"

#include <poll.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace vell::agentlink {
namespace {

std::atomic<uint64_t> gNextChannelId{1};

// The calling thread's connections, by channel; closed when the thread ends. A channel that goes away
// removes nothing here: its entries are dropped when the thread next makes a connection and finds them
// stale (their channel ids are never reused), or when the thread ends.
struct ThreadConnections {
    std::unordered_map<uint64_t, UniqueFd> byChannel;
};

thread_local ThreadConnections tConnections;

// Channel ids still alive, so that a thread can drop its connections of channels that are gone.
std::mutex gLiveMutex;
std::unordered_map<uint64_t, bool>& LiveChannels() {
    static std::unordered_map<uint64_t, bool> live;
    return live;
}

void DropStaleConnections() {
    std::lock_guard lock(gLiveMutex);
    auto& live = LiveChannels();
    for (auto it = tConnections.byChannel.begin(); it != tConnections.byChannel.end();)
        it = live.count(it->first) == 0 ? tConnections.byChannel.erase(it) : std::next(it);
}

} // namespace

LinkChannel::LinkChannel(UniqueFd door, PeerIdentity peer, std::shared_ptr<UniqueFd> peerPidfd)
    : door_(std::move(door)), peer_(peer), peerPidfd_(std::move(peerPidfd)), id_(gNextChannelId++) {
    std::lock_guard lock(gLiveMutex);
    LiveChannels()[id_] = true;
}

LinkChannel::~LinkChannel() {
    std::lock_guard lock(gLiveMutex);
    LiveChannels().erase(id_);
}

bool LinkChannel::PeerDied() const {
    if (!peerDied_ && peerPidfd_ && peerPidfd_->Valid() && PidfdExited(peerPidfd_->Get()))
        peerDied_ = true;
    return peerDied_;
}

void LinkChannel::ConfirmPeerDeath() {
    // A hang-up comes while the peer's process is still ending; its pidfd follows shortly. Knowing the
    // death makes the next call fail at once (invalid destination) rather than reach a dying endpoint.
    if (PeerDied() || !peerPidfd_ || !peerPidfd_->Valid())
        return;
    pollfd p{peerPidfd_->Get(), POLLIN, 0};
    ::poll(&p, 1, kDeathConfirmMs);
    PeerDied();
}

int LinkChannel::ThreadConnection(int32_t& status) {
    auto found = tConnections.byChannel.find(id_);
    if (found != tConnections.byChannel.end())
        return found->second.Get();
    DropStaleConnections();
    if (!door_.Valid() || PeerDied()) {
        status = err::kSendInvalidDest;
        return -1;
    }
    SocketPair pair = MakeSocketPair();
    if (!pair.first.Valid()) {
        status = err::kSendNoBuffer;
        return -1;
    }
    Message attach;
    attach.ports.push_back(std::move(pair.second));
    status = SendRecord(door_.Get(), attach, kRecordAttach).code();
    if (status != 0)
        return -1;
    int fd = pair.first.Get();
    tConnections.byChannel.emplace(id_, std::move(pair.first));
    return fd;
}

void LinkChannel::DropThreadConnection() {
    tConnections.byChannel.erase(id_);
}

Status LinkChannel::Call(const Message& request, Message& reply) {
    return CallWithin(request, reply, -1);
}

Status LinkChannel::SendOnThreadConnection(const Message& message, uint16_t flags, int& connection) {
    if (peerDied_)
        return err::kSendInvalidDest;
    int32_t connectionStatus = 0;
    connection = ThreadConnection(connectionStatus);
    if (connection < 0)
        return connectionStatus;
    Status sent = SendRecord(connection, message, flags);
    if (!sent.ok())
        DropThreadConnection();
    return sent;
}

Status LinkChannel::CallWithin(const Message& request, Message& reply, int timeoutMs) {
    int connection = -1;
    VELL_RETURN_IF_ERROR(SendOnThreadConnection(request, kRecordExpectsReply, connection));
    ReceivedRecord record;
    Status received = ReceiveRecord(connection, peer_, record, timeoutMs, PeerPidfd());
    if (received.code() == err::kReceiveTimedOut) {
        DropThreadConnection(); // a late reply must not be taken for the next call's
        return received;
    }
    if (!received.ok()) {
        // The peer died, hung up or answered with something that is not a reply: the reply right is
        // gone, and the connection with it.
        DropThreadConnection();
        ConfirmPeerDeath();
        reply = PeerDiedNotice();
        return 0;
    }
    reply = std::move(record.message);
    return 0;
}

Status LinkChannel::Send(const Message& message) {
    int connection = -1;
    return SendOnThreadConnection(message, 0, connection);
}

} // namespace vell::agentlink
