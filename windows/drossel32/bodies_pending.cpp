// Drossel32's body table. The media bodies are built with the core and media libraries, which the Windows
// trees do not build yet: until then each forwarded function records that it is not built yet.
#include "agent/agent_calls.h"
#include "windows/agent/pending_bodies.h"

namespace vell {

AgentBody FindAgentBody(uint16_t message) {
    return winagent::FindPendingBody(message);
}

} // namespace vell
