// The handler of a function whose body runs in the agent: one call of the forwarder with the function's
// agent-call message (its record's message in core/functions.txt).
#pragma once

#include "agentlink/forward.h"
#include "hostapi/types.h"

#include <cstdint>

namespace vell::plugin {

template <uint16_t Message>
int16_t ForwardingHandler(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                          HostData* result) noexcept {
    try {
        return agentlink::ForwardToAgent(Message, functionId, env, parms, result);
    } catch (...) {
        return kHostErrorGeneral;
    }
}

} // namespace vell::plugin
