// The Windows plug-in forwards the functions whose bodies run in the agent: Init prepares the agent link
// (the shared page with the globals record, the plug-in's HostCallInterface server, the binding to the
// agent's endpoint); the agent program, carried as the module's resource, starts on the first forwarded
// call. The link reaches the host through the call record: its API version and call-backs, and the
// mouse position of the host's window for the agent's query.
#include "plugin/wiring.h"

#include "core/handlers/call_record.h"
#include "core/identity/plugin_strings.h"
#include "core/mouse/mouse_position.h"
#include "core/shared/globals.h"
#include "windows/agentlink/agent_company.h"
#include "windows/agentlink/agent_link.h"

namespace vell::plugin {
namespace {

RpcPoint ToRpc(Point point) {
    return RpcPoint{point.v, point.h};
}

// The agent's query of the mouse position: the measure of Vell_GetMouseUp, kept in the globals record.
bool MouseUpPointsForAgent(RpcPoint* topLeft, RpcPoint* bottomRight) {
    VELLARIONGLOBALS* globals = SharedGlobals();
    if (globals == nullptr)
        return false;
    const bool changed = GetMouseUpPoints(globals->mouseTopLeft, globals->mouseBottomRight);
    *topLeft = ToRpc(globals->mouseTopLeft);
    *bottomRight = ToRpc(globals->mouseBottomRight);
    return changed;
}

} // namespace

bool StartFunctionBodies() {
    const ExternCallRecord* record = CurrentCallRecord();
    winlink::AgentLinkSettings settings;
    settings.module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(GetPluginBundle()));
    settings.companyName = L"" VELL_AGENT_COMPANY_NAME;
    winlink::LinkHost host;
    host.apiVersion = HostApiVersion();
    host.startScript = record != nullptr ? record->startScriptCallback : nullptr;
    host.currentEnv = record != nullptr ? record->currentEnvCallback : nullptr;
    host.mouseUpPoints = &MouseUpPointsForAgent;
    return winlink::ConnectAgent(settings, host).ok();
}

// The plug-in forwards every media body to its agent and runs no media engine itself.
bool StartOwnMediaEngine(int16_t) {
    return true;
}

void StopOwnMediaEngine() {}

bool FunctionsRegisterWithHost() {
    return true;
}

void StopFunctionBodies() {
    winlink::DisconnectAgent();
}

} // namespace vell::plugin
