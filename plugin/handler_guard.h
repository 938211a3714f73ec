// The wrapper of every handler that the plug-in runs itself (and, in the in-process build, of every body):
// nothing thrown inside it unwinds into the host. The forwarding handlers catch for themselves
// (plugin/agent_link/forwarding_handler.h).
#pragma once

#include "core/handlers/result_text.h"
#include "core/shared/error_record.h"
#include "hostapi/host.h"

#include <cstdint>
#include <new>

namespace vell::plugin {

using HandlerFunction = int16_t (*)(int16_t, const HostExprEnv*, const HostDataVect*, HostData*);

// Runs a handler; a host exception (or any other) becomes the host error code 1 (out of memory) or 2,
// and the half-built result text is dropped. Running out of memory is also recorded in the error
// record (-108), as the agent records it for the bodies it runs.
template <HandlerFunction Handler>
int16_t GuardedHandler(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                       HostData* result) noexcept {
    try {
        return Handler(functionId, env, parms, result);
    } catch (const std::bad_alloc&) {
        DiscardResultText();
        RecordMemoryFull();
        return kHostErrorOutOfMemory;
    } catch (...) {
        DiscardResultText();
        return kHostErrorGeneral;
    }
}

} // namespace vell::plugin
