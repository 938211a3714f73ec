// Links the core as the agent does, with the proxy in place of the host's library: every host-API
// operation that the core calls must be one the proxy defines. The agent's own routines are stand-ins.
#include "agent/proxy/host_api_channel.h"
#include "agentlink/messages/agentcall_messages.h"
#include "plugin/plugin_entry.h"

namespace vell::agentlink {

IRequestChannel& HostApiChannel() {
    struct Unconnected : IRequestChannel {
        Status Call(const Message&, Message&) override { return err::kLinkServerDied; }
        Status Send(const Message&) override { return err::kLinkServerDied; }
    };
    static Unconnected channel;
    return channel;
}

namespace {

int32_t Serve(uint16_t, int16_t, AgentObjectHandle, AgentObjectHandle, AgentObjectHandle, int16_t&) {
    return 0;
}

int32_t Quit(int32_t, int32_t& result) {
    result = 0;
    return 0;
}

} // namespace

} // namespace vell::agentlink

int main() {
    // The core's entry point and the agent's demux pull in the code that calls the host's operations.
    ExternCallRecord record{};
    record.request = kHostRequestIdle;
    FMExternCallProc(&record);
    vell::agentlink::Message request;
    vell::agentlink::Message reply;
    vell::agentlink::AgentCallSubsystem_server(request, reply,
                                               {&vell::agentlink::Serve, &vell::agentlink::Quit});
    return 0;
}
