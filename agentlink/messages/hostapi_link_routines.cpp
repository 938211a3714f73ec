// The routines of the agent link's own host-API messages: the SQL query the host does not offer, the
// host's two call-backs, and the mouse-up points.
#include "agentlink/messages/hostapi_messages.h"

#include "agentlink/messages/object_table.h"
#include "core/handlers/call_record.h"
#include "core/mouse/mouse_position.h"

namespace vell::agentlink {
namespace {

// The answer for what this host does not offer (also when its call record lacks a call-back).
constexpr int16_t kNotOfferedByHost = int16_t{err::kNotSupported};

} // namespace

int32_t HostApi_ExprEnv_ExecuteSQL_Serve(AgentObjectHandle, AgentObjectHandle, AgentObjectHandle, uint16_t,
                                         uint16_t, int16_t* returnValue, HostExceptionRecord* record) {
    *returnValue = kNotOfferedByHost;
    *record = {kHostErrorVersion, kHostErrorNone};
    return 0;
}

int32_t HostApi_StartScript_Serve(AgentObjectHandle fileName, AgentObjectHandle scriptName, uint8_t control,
                                  AgentObjectHandle parameter, int16_t* returnValue) {
    const HostText* file = nullptr;
    const HostText* script = nullptr;
    const HostData* value = nullptr;
    if (!LookUpHandedOut(fileName, kKindText, file) || !LookUpHandedOut(scriptName, kKindText, script) ||
        !LookUpHandedOut(parameter, kKindData, value))
        return err::kLinkBadArguments;
    const ExternCallRecord* record = CurrentCallRecord();
    if (record == nullptr || record->startScriptCallback == nullptr) {
        *returnValue = kNotOfferedByHost;
        return 0;
    }
    *returnValue = record->startScriptCallback(file, script, control, value);
    return 0;
}

int32_t HostApi_CurrentEnv_Serve(AgentObjectHandle env, int16_t* returnValue) {
    HostExprEnv* environment = nullptr;
    if (!LookUpHandedOut(env, kKindExprEnv, environment))
        return err::kLinkBadArguments;
    const ExternCallRecord* record = CurrentCallRecord();
    if (record == nullptr || record->currentEnvCallback == nullptr) {
        *returnValue = kNotOfferedByHost;
        return 0;
    }
    *returnValue = record->currentEnvCallback(environment);
    return 0;
}

int32_t HostApi_GetMouseUpPoints_Serve(bool* known, Point* topLeft, Point* bottomRight) {
    *known = GetMouseUpPoints(*topLeft, *bottomRight);
    return 0;
}

} // namespace vell::agentlink
