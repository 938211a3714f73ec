// The transport endpoints of the agent link. Each side has a server endpoint (`RPCServer`), to which the
// peer sends its requests, and a client endpoint (`RPCClient`), which holds the send right to the peer's
// server and watches the peer for its death. Both derive from `RPCBase`, which owns the endpoint's one
// serving thread and its private stop channel.
//
// The stop message (1002) is honoured only on the stop channel, which no other process can reach; a
// record of id 1002 from the peer is an ordinary request.
#pragma once

#include "agentlink/link_channel.h"
#include "agentlink/link_message.h"
#include "agentlink/transport.h"
#include "base/status.h"
#include "base/unique_fd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace vell::agentlink {

// The link's statuses follow the Windows error numbering (err::kLink..., base/error_codes.h).

// The id of the message that stops an endpoint's serving thread.
inline constexpr int32_t kStopMessageId = 1002;

class RPCBase : public std::enable_shared_from_this<RPCBase> {
public:
    enum EndpointState : int64_t {
        kStateNew = 0,
        kStateServing = 2,
        kStateStopped = 3,
        kStatePrepareFailed = 6
    };

    explicit RPCBase(std::string serverName);
    virtual ~RPCBase();
    RPCBase(const RPCBase&) = delete;
    RPCBase& operator=(const RPCBase&) = delete;

    // Makes the stop channel and the serving thread and waits until the thread is ready.
    Status Start();
    // Stops the serving thread through the stop channel and joins it (without waiting when called on
    // that thread, and for at most the stop limit otherwise).
    void Stop();

    int64_t State() const { return state_.load(); }
    int32_t Error() const { return error_.load(); }

    // How long Stop waits for a serving thread that is busy (in a host call, say).
    static constexpr int kStopLimitMs = 10000;

protected:
    // Hooks of the subclasses.
    virtual Status FinishStart() { return Status::Ok(); }
    virtual void FinishStartCleanup() {}
    virtual Status ThreadPrepare(bool& ready) {
        ready = true;
        return Status::Ok();
    }
    // One event on a descriptor the subclass watches (`key` as given to Watch).
    virtual void HandleEvent(void* key, uint32_t events) = 0;

    // Adds or removes a descriptor of the serving loop; safe from any thread.
    bool Watch(int fd, void* key);
    void Unwatch(int fd);

private:
    void ThreadProc();

    std::string serverName_;
    UniqueFd epoll_;
    UniqueFd stop_;
    std::thread thread_;
    std::atomic<int64_t> state_{kStateNew};
    std::atomic<int32_t> error_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reported_ = false; // the thread has reported its preparation
    bool finished_ = false; // the thread has left its loop
};

// The server endpoint: serves the peer's requests with the family's demux. Its send rights are doors,
// one per peer process; a connection handed through a door belongs to the door's peer.
class RPCServer : public RPCBase {
public:
    RPCServer(std::string serverName, Demux demux);
    ~RPCServer() override;

    // A send right for the peer: the door's send end, made once per peer (a new peer replaces the door
    // of the one before). The server keeps the descriptor; -1 when no door can be made.
    int SendRightFor(const PeerIdentity& peer);
    // The current door's send end (the "port" of the endpoint); -1 before SendRightFor.
    int MachPort() const;

protected:
    void HandleEvent(void* key, uint32_t events) override;

private:
    struct Source {
        UniqueFd fd;
        PeerIdentity peer;
        bool door = false;
    };

    void AddSource(UniqueFd fd, const PeerIdentity& peer, bool door);
    void RemoveSource(Source* source);
    void ServeRequest(Source& connection);

    Demux demux_;
    mutable std::mutex sourcesMutex_;
    std::unordered_map<Source*, std::unique_ptr<Source>> sources_;
    UniqueFd doorSendEnd_;
    PeerIdentity doorPeer_{};
};

// The client endpoint: holds the current channel to the peer's server and watches the peer's pidfd.
class RPCClient : public RPCBase {
public:
    // `onPeerDied` runs on the client's thread after the channel of a dead peer has been dropped.
    RPCClient(std::string serverName, std::function<void(const PeerIdentity&)> onPeerDied = {});
    ~RPCClient() override;

    // Connects to the peer's server through `door`. With `watch`, the peer's death (its pidfd) drops the
    // channel. Fails with err::kLinkNoPeerPort when the door is not a usable socket.
    Status ConnectOnPort(UniqueFd door, const PeerIdentity& peer, std::shared_ptr<UniqueFd> peerPidfd,
                         bool watch);
    // The current channel; null while not connected or after the peer died.
    std::shared_ptr<LinkChannel> Channel() const;
    // Drops the channel when it is the one of that peer (a notice about an earlier peer leaves a newer
    // connection alone).
    void ServerDied(const PeerIdentity& peer);

protected:
    Status FinishStart() override;
    void HandleEvent(void* key, uint32_t events) override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<LinkChannel> channel_;
    std::shared_ptr<UniqueFd> watchedPidfd_;
    PeerIdentity watchedPeer_{};
    std::function<void(const PeerIdentity&)> onPeerDied_;
};

} // namespace vell::agentlink
