#include "agentlink/agent_link.h"

#include "agentlink/check_in.h"
#include "agentlink/controller.h"
#include "core/plugin_entry.h"

#include <cstring>
#include <string>

namespace vell {
namespace {

int32_t gServerType = link::kServerTypePlugin;
link::Demux gDemux = nullptr;

// The plug-in's service of the agent's requests.
// TODO(link-messages): the host-API demux; until it lands only the agent's check-in is served.
bool PluginDemux(const link::Message& request, link::Message& reply) {
    int32_t id = request.Id();
    reply.body.assign(36, 0);
    uint32_t size = 36;
    int32_t replyId = id + 100;
    std::memcpy(reply.body.data() + 4, &size, 4);
    std::memcpy(reply.body.data() + 20, &replyId, 4);
    reply.body[28] = 1;
    if (id == link::kHostApiCheckIn) {
        UniqueFd port;
        int32_t pid = 0;
        if (link::ReadHostApiCheckIn(request, port, pid))
            link::HostApi_CheckIn_Serve(std::move(port), pid);
        reply.body.clear(); // one-way
        return true;
    }
    int32_t unknown = -303;
    std::memcpy(reply.body.data() + 32, &unknown, 4);
    return false;
}

std::string BundleFolder() {
    const ExternCallRecord* record = CurrentCallRecord();
    if (record == nullptr || record->pluginBundle == 0)
        return "";
    return reinterpret_cast<const char*>(record->pluginBundle);
}

} // namespace

void SetAgentLinkRole(int32_t serverType, link::Demux demux) {
    gServerType = serverType;
    gDemux = demux;
}

bool StartAgentLink() {
    if (link::GetRPCController())
        return true;
    link::Demux demux = gServerType == link::kServerTypeAgent ? gDemux : &PluginDemux;
    return link::StartRPCController(gServerType, demux, BundleFolder()) == 0;
}

void StopAgentLink() {
    link::StopRPCController();
}

int32_t link::HostApi_CheckIn_Serve(UniqueFd agentServerPort, int32_t processId) {
    if (std::shared_ptr<RPCController> controller = GetRPCController())
        controller->ConnectCheckedInAgent(std::move(agentServerPort), processId);
    return 0;
}

} // namespace vell
