#include "agentlink/agent_link.h"

#include "agentlink/controller.h"
#include "agentlink/messages/agentcall_messages.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/messages/object_table.h"
#include "core/plugin_entry.h"

#include <string>

namespace vell {
namespace {

int32_t gServerType = link::kServerTypePlugin;
link::Demux gDemux = nullptr;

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

namespace {

// The plug-in's service of the agent's host-API messages; between requests it deletes what ended agents
// left behind.
bool ServeHostApi(const link::Message& request, link::Message& reply) {
    link::ReleaseAbandonedObjects();
    return link::HostApiSubsystem_server(request, reply);
}

} // namespace

bool StartAgentLink() {
    if (link::GetRPCController())
        return true;
    link::Demux demux = gServerType == link::kServerTypeAgent ? gDemux : &ServeHostApi;
    return link::StartRPCController(gServerType, demux, BundleFolder()) == 0;
}

void StopAgentLink() {
    link::StopRPCController();
    link::ReleaseAbandonedObjects();
}

// The agent's routines of the forwarded calls are the agent application's; the plug-in never serves
// those messages.
__attribute__((weak)) int32_t link::AgentCall_Serve(uint16_t, int16_t, AgentObjectHandle, AgentObjectHandle,
                                                    AgentObjectHandle, int16_t&) {
    return -303;
}

__attribute__((weak)) int32_t link::AgentCall_Quit_Serve(int32_t, int32_t&) {
    return -303;
}

int32_t link::HostApi_CheckIn_Serve(UniqueFd agentServerPort, int32_t processId) {
    if (std::shared_ptr<RPCController> controller = GetRPCController())
        controller->ConnectCheckedInAgent(std::move(agentServerPort), processId);
    return 0;
}

} // namespace vell
