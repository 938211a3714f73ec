// The full agent's set-up: its body table is the Linux agent's (agent/agent_bodies.cpp), the media bodies
// among them, and its media engine runs while it serves, for the host's plug-in API version that the
// plug-in wrote in the globals record.
#include "agent/proxy/host_api_channel.h"
#include "agentlink/messages/hostapi_messages.h"
#include "core/handlers/call_record.h"
#include "core/shared/globals.h"
#include "media/bodies/media_engine.h"
#include "windows/agent/agent_runtime.h"

namespace vell::winagent {
namespace {

// The version the engine assumes when the plug-in wrote none, as the Linux agent does.
constexpr int16_t kDefaultHostApiVersion = 55;

// The environment of the host's current calculation, asked of the plug-in: the bodies evaluate in it
// (the database's path for a file reference, the window's measures).
int16_t CurrentEnvOfHost(HostExprEnv* env) {
    int16_t answer = 0;
    if (env == nullptr || agentlink::HostApi_CurrentEnv(
                              agentlink::HostApiChannel(),
                              *reinterpret_cast<const agentlink::AgentObjectHandle*>(env), &answer) != 0)
        return 0;
    return answer;
}

// The host's call record that the bodies read while the agent serves.
ExternCallRecord g_callRecord{};

} // namespace

bool StartBodies() {
    g_callRecord = ExternCallRecord{};
    g_callRecord.currentEnvCallback = &CurrentEnvOfHost;
    SetCurrentCallRecord(&g_callRecord);
    const VELLARIONGLOBALS* globals = SharedGlobals();
    return bodies::StartMediaEngine(globals != nullptr && globals->hostApiVersion != 0
                                ? int16_t(globals->hostApiVersion)
                                : kDefaultHostApiVersion);
}

void StopBodies() {
    bodies::StopMediaEngine();
    SetCurrentCallRecord(nullptr);
}

} // namespace vell::winagent
