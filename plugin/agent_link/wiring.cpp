// The plug-in that forwards the functions whose bodies run in the agent, and the agent itself, which runs
// the same entry (and starts its media engine around it).
#include "plugin/wiring.h"

#include "agentlink/agent_link.h"
#include "agentlink/controller.h"

namespace vell::plugin {

bool StartFunctionBodies() {
    return agentlink::StartAgentLink();
}

bool StartOwnMediaEngine(int16_t) {
    return true;
}

void StopOwnMediaEngine() {}

bool FunctionsRegisterWithHost() {
    return agentlink::AgentLinkRole() != agentlink::kServerTypeAgent;
}

void StopFunctionBodies() {
    agentlink::StopAgentLink();
}

} // namespace vell::plugin
