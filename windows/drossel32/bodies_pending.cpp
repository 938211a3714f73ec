// Drossel32's body table. The media bodies are built with the core library, which the Windows trees do
// not build yet: until then the agent serves every procedure and answers each forwarded call as one it
// has no body for.
#include "agent/agent_calls.h"

namespace vell {

AgentBody FindAgentBody(uint16_t) {
    return nullptr;
}

} // namespace vell
