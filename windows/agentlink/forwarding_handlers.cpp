/*
 * Runs a forwarded host function through the agent link and records any link failure in the
 * last-error record, while the host is answered 0. RecordForward runs after each forward.
 * PlaySoundHandler sends the call straight to the agent or through the playback wait, depending on
 * parameter 1. Either way it records the forward's code kept in the call. An exception becomes
 * kHostErrorGeneral.
 */
#include "windows/agentlink/forwarding_handlers.h"

#include "base/error_codes.h"
#include "core/shared/error_record.h"
#include "hostapi/host.h"
#include "windows/agentlink/agent_link.h"
#include "windows/agentlink/playback_wait.h"

#include <agent_call_procedures.h>

namespace vell::winlink {
namespace {

// Records the forward's failure. The agent ended in the middle of the body, whose context may be a
// helper's: the record names the function that was called.
void RecordForward(KVSError& record, int32_t code, int procedure) {
    if (code == 0)
        return;
    // The context is renamed only when the agent died and the procedure indexes
    // kProcedureFunctions. Any other code keeps the context that the body set.
    if (code == err::kLinkServerDied && procedure >= 0 && procedure < kAgentCallProcedures)
        record.SetContext(kProcedureFunctions[procedure]);
    record.AssignCode(code);
}

} // namespace

int16_t ForwardAndRecord(int procedure, int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result) {
    // The record is begun with an empty context so that RecordForward only has to overwrite the
    // code when the forward fails.
    KVSError& record = BeginErrorContext("");
    RecordForward(record, ForwardToAgent(procedure, functionId, env, parms, result).code(), procedure);
    return 0;
}

int16_t PlaySoundHandler(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result) noexcept {
    try {
        PlaybackCall call{functionId, env, parms, result, 0};
        host::ConstDataVectRef parameters(parms);
        KVSError& record = BeginErrorContext("");
        // A null parms, or fewer than two parameters, falls through to the wait.
        if (parms != nullptr && parameters.Size() >= 2 && parameters.AtAsBoolean(1)) {
            ForwardPlaySound(call);
            RecordForward(record, call.forwarded, kProcedurePlaySound);
            return 0;
        }
        // The wait's own status goes back to the host. The forward's code goes only into the
        // record.
        const int32_t status = WaitWhilePlaying(call);
        RecordForward(record, call.forwarded, kProcedurePlaySound);
        return static_cast<int16_t>(status);
    } catch (...) {
        return kHostErrorGeneral;
    }
}

} // namespace vell::winlink
