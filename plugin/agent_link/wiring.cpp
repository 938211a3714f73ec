// The plug-in that forwards the functions whose bodies run in the agent.
#include "plugin/wiring.h"

#include "agentlink/agent_link.h"
#include "agentlink/controller.h"

namespace vell {

bool StartFunctionBodies() {
    return StartAgentLink();
}

bool FunctionBodiesRunHere() {
    return AgentLinkRole() == link::kServerTypeAgent;
}

void StopFunctionBodies() {
    StopAgentLink();
}

} // namespace vell
