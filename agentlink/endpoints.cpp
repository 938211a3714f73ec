/*
 * Runs each endpoint's single serving thread over an epoll set. RPCBase::Start makes the epoll set
 * and an eventfd stop channel, lets the subclass finish its start, starts the thread and blocks
 * until ThreadPrepare has reported; the loop then passes each ready key to HandleEvent until the
 * stop key fires. RPCServer watches doors, which accept only records that attach one connection
 * socket for the door's peer, and connections, whose requests go to the demux and whose replies go
 * back on the same socket. RPCClient keeps the current channel and can watch a copy of the peer's
 * pidfd; when it becomes readable, the channel is dropped and onPeerDied runs.
 */
#include "agentlink/endpoints.h"

#include "agentlink/messages/framing.h"
#include "base/io.h"
#include "core/log/log.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vell::agentlink {
namespace {

// The key of the stop channel in the serving loop.
char gStopKey;

} // namespace

// ---- RPCBase ----

RPCBase::RPCBase(std::string serverName) : serverName_(std::move(serverName)) {}

// When the serving thread holds the last reference, the destructor runs on that thread, and
// joining it there would throw std::system_error, so it detaches.
RPCBase::~RPCBase() {
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

// The key comes back unchanged in event.data.ptr, so it must stay valid while the descriptor is
// watched: a Source in the server, the pidfd holder in the client.
bool RPCBase::Watch(int fd, void* key) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = key;
    return epoll_.Valid() && ::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event) == 0;
}

void RPCBase::Unwatch(int fd) {
    if (epoll_.Valid())
        ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
}

Status RPCBase::Start() {
    epoll_.Reset(::epoll_create1(EPOLL_CLOEXEC));
    stop_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Any failure here resets both descriptors, so a later Stop returns at once because stop_ is
    // invalid.
    if (!epoll_.Valid() || !stop_.Valid() || !Watch(stop_.Get(), &gStopKey)) {
        epoll_.Reset();
        stop_.Reset();
        return err::kLinkNoResources;
    }
    if (Status status = FinishStart(); !status.ok()) {
        epoll_.Reset();
        stop_.Reset();
        return status;
    }
    // shared_from_this throws std::bad_weak_ptr when the endpoint is not owned by a shared_ptr,
    // and std::thread throws when no thread can be made; both end in the catch below.
    try {
        // The thread keeps the endpoint alive, so that a Stop that gives up waiting leaves nothing
        // dangling behind it.
        std::shared_ptr<RPCBase> self = shared_from_this();
        thread_ = std::thread([self] { self->ThreadProc(); });
    } catch (...) {
        FinishStartCleanup();
        epoll_.Reset();
        stop_.Reset();
        return err::kLinkNoResources;
    }
    // Start answers 0 even when preparation failed; the caller reads State(), as StartServer does.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reported_; });
    return 0;
}

void RPCBase::ThreadProc() {
    bool ready = false;
    const Status prepared = ThreadPrepare(ready);
    // After a failed preparation the loop below never runs, and finished_ is set at once.
    state_ = ready ? kStateServing : kStatePrepareFailed;
    error_ = ready ? prepared.code() : err::kNotSupported;
    {
        std::lock_guard lock(mutex_);
        reported_ = true;
    }
    changed_.notify_all();
    while (state_ == kStateServing) {
        epoll_event event{};
        int n = RetryOnEintr([&] { return ::epoll_wait(epoll_.Get(), &event, 1, -1); });
        if (n < 0)
            break;
        // The eventfd is never read; the loop ends on its first readiness, so that does not
        // matter.
        if (event.data.ptr == &gStopKey) {
            state_ = kStateStopped;
            break;
        }
        HandleEvent(event.data.ptr, event.events);
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

void RPCBase::Stop() {
    if (!stop_.Valid() || !thread_.joinable())
        return;
    uint64_t one = 1;
    if (::write(stop_.Get(), &one, sizeof one) != sizeof one) {
        LogPrintf(3, "Vellarion:RPCBase:%d stop error %08x.", 204, static_cast<unsigned>(errno));
        return;
    }
    // On the serving thread itself, for example from a handler, joining would wait on itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // the loop ends after the message in hand
        return;
    }
    std::unique_lock lock(mutex_);
    // A thread still busy after kStopLimitMs is detached; the shared_ptr it captured keeps the
    // endpoint alive until it leaves.
    if (changed_.wait_for(lock, std::chrono::milliseconds(kStopLimitMs), [this] { return finished_; })) {
        lock.unlock();
        thread_.join();
    } else {
        LogPrintf(3, "Vellarion:RPCBase: the serving thread of %s did not stop in time.",
                  serverName_.c_str());
        thread_.detach();
    }
}

// ---- RPCServer ----

RPCServer::RPCServer(std::string serverName, Demux demux) : RPCBase(std::move(serverName)), demux_(demux) {}

RPCServer::~RPCServer() = default;

// The Source's address is both the epoll key and the map key; if Watch fails, the unique_ptr is
// dropped and the descriptor is closed.
void RPCServer::AddSource(UniqueFd fd, const PeerIdentity& peer, bool door) {
    auto source = std::make_unique<Source>();
    source->fd = std::move(fd);
    source->peer = peer;
    source->door = door;
    Source* key = source.get();
    std::lock_guard lock(sourcesMutex_);
    if (Watch(key->fd.Get(), key))
        sources_.emplace(key, std::move(source));
}

void RPCServer::RemoveSource(Source* source) {
    std::lock_guard lock(sourcesMutex_);
    Unwatch(source->fd.Get());
    sources_.erase(source);
}

// Example: a second call for the same pid and uid answers the same descriptor. A new peer gets a
// new socket pair whose first end is watched as its door, while the old door stays watched until a
// read reports that its port died.
int RPCServer::SendRightFor(const PeerIdentity& peer) {
    {
        std::lock_guard lock(sourcesMutex_);
        if (doorSendEnd_.Valid() && doorPeer_.pid == peer.pid && doorPeer_.uid == peer.uid)
            return doorSendEnd_.Get();
    }
    SocketPair pair = MakeSocketPair();
    if (!pair.first.Valid())
        return -1;
    AddSource(std::move(pair.first), peer, true);
    std::lock_guard lock(sourcesMutex_);
    // The assignment closes the previous send end the server held.
    doorSendEnd_ = std::move(pair.second); // the previous door hangs up once its peer is gone too
    doorPeer_ = peer;
    return doorSendEnd_.Get();
}

int RPCServer::MachPort() const {
    std::lock_guard lock(sourcesMutex_);
    return doorSendEnd_.Get();
}

// Sources are erased only by handlers on this thread, so the pointer stays valid after the lock is
// released.
void RPCServer::HandleEvent(void* key, uint32_t) {
    Source* source;
    {
        std::lock_guard lock(sourcesMutex_);
        auto found = sources_.find(static_cast<Source*>(key));
        if (found == sources_.end())
            return;
        source = found->second.get();
    }
    if (!source->door) {
        ServeRequest(*source);
        return;
    }
    ReceivedRecord record;
    Status status = ReceiveRecord(source->fd.Get(), source->peer, record, kAlreadyReadable);
    if (status.code() == err::kReceivePortDied) {
        RemoveSource(source);
        return;
    }
    // Only connections go through a door; anything else (or anything from another process) is dropped.
    if (status.ok() && (record.flags & kRecordAttach) != 0 && record.message.ports.size() == 1 &&
        record.message.body.empty() && record.message.blocks.empty())
        AddSource(std::move(record.message.ports[0]), source->peer, false);
}

void RPCServer::ServeRequest(Source& connection) {
    ReceivedRecord record;
    if (!ReceiveRecord(connection.fd.Get(), connection.peer, record, kAlreadyReadable).ok()) {
        // A hang-up ends the connection; so does a record that is malformed or not from the peer.
        RemoveSource(&connection);
        return;
    }
    Message reply;
    demux_(record.message, reply);
    // One-way requests and empty replies send nothing back.
    if ((record.flags & kRecordExpectsReply) == 0 || reply.body.empty())
        return;
    // A reply with the stop id that carries err::kLinkNoReply at body offset 32 is dropped.
    if (reply.Field<int32_t>(32) == err::kLinkNoReply && reply.body.size() >= 36 &&
        reply.Id() == kStopMessageId)
        return;
    Status sent = SendRecord(connection.fd.Get(), reply, 0);
    if (sent.code() == err::kSendInvalidData || sent.code() == err::kSendNoBuffer) {
        // A reply the link cannot carry (a block beyond its limit, or none can be staged) must still end
        // the caller's wait, which has no time limit: it is answered as a block that cannot be had.
        SetErrorReply(reply, err::kLinkNoResources);
        sent = SendRecord(connection.fd.Get(), reply, 0);
    }
    // An invalid destination means the peer's end is gone, so the connection stops being watched.
    if (sent.code() == err::kSendInvalidDest)
        RemoveSource(&connection);
}

// ---- RPCClient ----

RPCClient::RPCClient(std::string serverName, std::function<void(const PeerIdentity&)> onPeerDied)
    : RPCBase(std::move(serverName)), onPeerDied_(std::move(onPeerDied)) {}

RPCClient::~RPCClient() = default;

// The client's loop sees only the stop key until ConnectOnPort adds a pidfd.
Status RPCClient::FinishStart() {
    return Status::Ok(); // connected later, by the check-in
}

Status RPCClient::ConnectOnPort(UniqueFd door, const PeerIdentity& peer, std::shared_ptr<UniqueFd> peerPidfd,
                                bool watch) {
    if (!door.Valid() || !RequestCredentials(door.Get()))
        return err::kLinkNoPeerPort;
    auto channel = std::make_shared<LinkChannel>(std::move(door), peer, peerPidfd);
    std::shared_ptr<UniqueFd> watched;
    if (watch && peerPidfd && peerPidfd->Valid()) {
        // The client watches its own duplicate; its holder's address is the epoll key, and it can
        // be closed without touching the shared pidfd.
        watched = std::make_shared<UniqueFd>(::fcntl(peerPidfd->Get(), F_DUPFD_CLOEXEC, 0));
        if (!watched->Valid())
            return err::kLinkNoResources;
    }
    std::lock_guard lock(mutex_);
    // The earlier watch is removed first; the channel is replaced even if the new watch cannot be
    // added.
    if (watchedPidfd_) {
        Unwatch(watchedPidfd_->Get());
        watchedPidfd_.reset();
    }
    channel_ = std::move(channel);
    if (watched && Watch(watched->Get(), watched.get())) {
        watchedPidfd_ = std::move(watched);
        watchedPeer_ = peer;
    }
    return 0;
}

std::shared_ptr<LinkChannel> RPCClient::Channel() const {
    std::lock_guard lock(mutex_);
    return channel_;
}

// Only the pid is compared, so a notice for an earlier agent leaves a newer agent's channel alone.
void RPCClient::ServerDied(const PeerIdentity& peer) {
    std::lock_guard lock(mutex_);
    if (channel_ && channel_->Peer().pid == peer.pid)
        channel_.reset();
    if (watchedPidfd_ && watchedPeer_.pid == peer.pid) {
        Unwatch(watchedPidfd_->Get());
        watchedPidfd_.reset();
    }
}

void RPCClient::HandleEvent(void* key, uint32_t) {
    PeerIdentity peer;
    {
        std::lock_guard lock(mutex_);
        // A key from a pidfd that has since been replaced was already unwatched and is ignored
        // here.
        if (!watchedPidfd_ || key != watchedPidfd_.get())
            return;
        peer = watchedPeer_;
    }
    ServerDied(peer);
    // The callback runs without mutex_ held, so it may call Channel() or ServerDied on this
    // client.
    if (onPeerDied_)
        onPeerDied_(peer);
}

} // namespace vell::agentlink
