/*
 * Keeps the process's link role and demux in two file-level globals, which SetAgentLinkRole must
 * set before StartAgentLink reads them. StartAgentLink starts the controller once. It gives the
 * agent its stored demux and the plug-in ServeHostApi, and passes the bundle folder from the
 * current call record. StopAgentLink stops the controller, then releases what ended agents left
 * behind. HostApi_CheckIn_Serve hands a checked-in agent's port to the running controller.
 */
#include "agentlink/agent_link.h"

#include "agentlink/controller.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/messages/object_table.h"
#include "core/handlers/call_record.h"

#include <string>

namespace vell::agentlink {
namespace {

int32_t gServerType = agentlink::kServerTypePlugin;
agentlink::Demux gDemux = nullptr;

std::string BundleFolder() {
    const ExternCallRecord* record = CurrentCallRecord();
    // No call in progress, or a record without a bundle, gives an empty folder; otherwise
    // pluginBundle holds the address of the folder's C string.
    if (record == nullptr || record->pluginBundle == 0)
        return "";
    return reinterpret_cast<const char*>(record->pluginBundle);
}

} // namespace

void SetAgentLinkRole(int32_t serverType, agentlink::Demux demux) {
    gServerType = serverType;
    gDemux = demux;
}

int32_t AgentLinkRole() {
    return gServerType;
}

namespace {

// The plug-in's service of the agent's host-API messages; between requests it deletes what ended agents
// left behind.
bool ServeHostApi(const agentlink::Message& request, agentlink::Message& reply) {
    agentlink::ReleaseAbandonedObjects();
    return agentlink::HostApiSubsystem_server(request, reply);
}

} // namespace

bool StartAgentLink() {
    // A controller already running makes a second start succeed without changing its role or
    // demux.
    if (agentlink::GetRPCController())
        return true;
    agentlink::Demux demux = gServerType == agentlink::kServerTypeAgent ? gDemux : &ServeHostApi;
    return agentlink::StartRPCController(gServerType, demux, BundleFolder()).ok();
}

void StopAgentLink() {
    agentlink::StopRPCController();
    agentlink::ReleaseAbandonedObjects();
}

int32_t HostApi_CheckIn_Serve(UniqueFd agentServerPort, int32_t processId) {
    // Without a running controller the agent's port is simply dropped; 0 is answered either way.
    if (std::shared_ptr<RPCController> controller = GetRPCController())
        controller->ConnectCheckedInAgent(std::move(agentServerPort), processId);
    return 0;
}

} // namespace vell::agentlink
