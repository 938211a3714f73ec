// The plug-in that forwards the functions whose bodies run in the agent.
#include "plugin/wiring.h"

#include "agentlink/agent_link.h"

namespace vell {

bool StartFunctionBodies() {
    return StartAgentLink();
}

void StopFunctionBodies() {
    StopAgentLink();
}

} // namespace vell
