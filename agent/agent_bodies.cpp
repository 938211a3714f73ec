// The agent's table of bodies (agent/agent_body_table.inc, from core/functions.txt's messages): the plug-in's
// own handlers where the agent runs the same code, and the media bodies.
#include "agent/agent_calls.h"
#include "agentlink/messages/agentcall_messages.h"
#include "core/handlers/handlers.h"
#include "media/bodies/bodies.h"

namespace vell::agent {
namespace {

struct BodyEntry {
    uint16_t message;
    AgentBody body;
};

constexpr BodyEntry kBodies[] = {
#include "agent/agent_body_table.inc"
};

} // namespace

AgentBody FindAgentBody(uint16_t message) {
    for (const BodyEntry& entry : kBodies)
        if (entry.message == message)
            return entry.body;
    return nullptr;
}

} // namespace vell::agent
