// A send right to a peer's server endpoint: the "door" socket of that endpoint, the identity of the peer
// process and a pidfd that tells its death.
//
// Each calling thread gets its own connection to the endpoint (its reply channel): the first call of a
// thread makes a socket pair and hands one end through the door; requests and their replies then
// travel on that connection, so several threads can call at once. A call waits for its reply on the
// connection and on the peer's pidfd: when the peer dies (or the endpoint drops the connection) first,
// the notice of id 71 is the reply.
//
// Channels are shared (std::shared_ptr): whoever swaps the current channel of an endpoint leaves the
// old one alive for the calls that still use it, so no thread ever sends on a closed descriptor.
#pragma once

#include "agentlink/link_message.h"
#include "agentlink/transport.h"
#include "base/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vell::agentlink {

class LinkChannel : public IRequestChannel {
public:
    // `door`: the send end of the endpoint's door; `peerPidfd`: the peer's pidfd (its descriptor is
    // shared with whoever watches the same peer).
    LinkChannel(UniqueFd door, PeerIdentity peer, std::shared_ptr<UniqueFd> peerPidfd);
    ~LinkChannel() override;
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    Status Call(const Message& request, Message& reply) override;
    // A call whose reply is awaited at most `timeoutMs` (-1: no limit); err::kReceiveTimedOut when it passed.
    Status CallWithin(const Message& request, Message& reply, int timeoutMs);
    Status Send(const Message& message) override;

    const PeerIdentity& Peer() const { return peer_; }
    int PeerPidfd() const { return peerPidfd_ ? peerPidfd_->Get() : -1; }
    // Whether the peer process has ended.
    bool PeerDied() const;

private:
    // The calling thread's connection through this channel, made on first use; -1 when none can be made.
    int ThreadConnection(int32_t& status);
    void DropThreadConnection();
    // Sends a record on the calling thread's connection (its descriptor in connection); a connection
    // that fails the send is dropped. kSendInvalidDest once the peer died.
    Status SendOnThreadConnection(const Message& message, uint16_t flags, int& connection);
    // After the connection hung up: waits a little for the peer's pidfd to tell whether it died.
    void ConfirmPeerDeath();

    static constexpr int kDeathConfirmMs = 500;

    UniqueFd door_;
    PeerIdentity peer_;
    std::shared_ptr<UniqueFd> peerPidfd_;
    uint64_t id_;
    mutable std::atomic<bool> peerDied_{false}; // seen once, for good
};

} // namespace vell::agentlink
