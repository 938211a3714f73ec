/*
 * Finds an agent-call message's pending body by scanning the included kPendingBodies table in
 * order; the first row with that message wins.
 */
#include "windows/agent/pending_bodies.h"

#include "core/shared/error_record.h"

namespace vell::winagent {
namespace {

struct PendingBody {
    uint16_t message;
    agent::AgentBody body;
};

#include "agent/pending_bodies.inc"

} // namespace

agent::AgentBody FindPendingBody(uint16_t message) {
    for (const PendingBody& row : kPendingBodies) {
        if (row.message == message)
            return row.body;
    }
    // Null when no row names the message.
    return nullptr;
}

} // namespace vell::winagent
