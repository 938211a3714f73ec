// For tests: a request channel that hands each request straight to a demux, as the transport would
// after carrying it (the demux gets its own copy: blocks copied, port rights duplicated). It can stand
// for a link that fails: a channel status instead of a reply, the notice of the peer's death in the
// reply's place, or a request or reply changed on the way.
#pragma once

#include "agentlink/agent_object_handle.h"
#include "agentlink/link_message.h"
#include "agentlink/transport.h"
#include "base/unique_fd.h"

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vell::testing {

// A handle's token by value (the handle is packed: a reference to its token may be misaligned).
inline uint64_t TokenOf(const agentlink::AgentObjectHandle& handle) {
    return handle.object;
}

inline agentlink::Message CopyMessage(const agentlink::Message& message) {
    agentlink::Message copy;
    copy.body = message.body;
    copy.blocks = message.blocks;
    for (const UniqueFd& port : message.ports)
        copy.ports.emplace_back(fcntl(port.Get(), F_DUPFD_CLOEXEC, 0));
    return copy;
}

class LoopbackChannel : public agentlink::IRequestChannel {
public:
    explicit LoopbackChannel(agentlink::Demux demux) : demux_(demux) {}

    Status Call(const agentlink::Message& request, agentlink::Message& reply) override {
        ++calls;
        agentlink::Message carried = CopyMessage(request);
        requests.push_back(CopyMessage(request));
        if (status != 0)
            return status;
        if (tamperRequest)
            tamperRequest(carried);
        if (peerDied) {
            reply = agentlink::PeerDiedNotice();
            return 0;
        }
        demux_(carried, reply);
        if (tamperReply)
            tamperReply(reply);
        return 0;
    }

    Status Send(const agentlink::Message& message) override {
        ++sends;
        requests.push_back(CopyMessage(message));
        if (status != 0)
            return status;
        agentlink::Message carried = CopyMessage(message);
        agentlink::Message unsent;
        demux_(carried, unsent);
        return 0;
    }

    int calls = 0;
    int sends = 0;
    std::vector<agentlink::Message> requests; // every request as it was sent
    int32_t status = 0;            // the channel's answer instead of a reply, when not 0
    bool peerDied = false;         // the notice of id 71 in the reply's place
    std::function<void(agentlink::Message&)> tamperRequest;
    std::function<void(agentlink::Message&)> tamperReply;

private:
    agentlink::Demux demux_;
};

} // namespace vell::testing
