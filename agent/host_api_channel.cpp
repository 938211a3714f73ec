// The channel on which the agent's host-API proxy sends: the current send right to the plug-in's server,
// taken afresh for each call (invalid destination while there is none).
#include "agent/proxy/host_api_channel.h"
#include "agentlink/controller.h"
#include "agentlink/link_message.h"
#include "agentlink/transport.h"

namespace vell::agentlink {
namespace {

class PluginChannel : public IRequestChannel {
public:
    Status Call(const Message& request, Message& reply) override {
        std::shared_ptr<LinkChannel> channel = GetRPCClientPort();
        return channel ? channel->Call(request, reply) : Status(err::kSendInvalidDest);
    }
    Status Send(const Message& message) override {
        std::shared_ptr<LinkChannel> channel = GetRPCClientPort();
        return channel ? channel->Send(message) : Status(err::kSendInvalidDest);
    }
};

} // namespace

IRequestChannel& HostApiChannel() {
    static PluginChannel channel;
    return channel;
}

} // namespace vell::agentlink
