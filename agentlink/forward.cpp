#include "agentlink/forward.h"

#include "core/error_record.h"
#include "hostapi/host.h"

#include <cstring>

namespace vell {
namespace {

// Writes the record's "$%d:%s" text into the result, as Vell_GetLastError does.
void AnswerLastErrorLocally(HostData* result, KVSError& record) {
    record.SetContext("Vell_GetLastError");
    char text[512];
    FormatLastError(text, sizeof text);
    host::Locale locale(kLocaleCurrent);
    host::DataRef(result).SetAsText(host::Text(text), locale, kNativeText);
}

} // namespace

// The agent process does not exist on this build yet: every forwarded call reports that the agent
// could not be started.
int16_t ForwardToAgent(uint16_t message, int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    KVSError& record = BeginErrorContext("");
    record.AssignCode(kAgentNotRunning);
    if (message == kAgentCallGetLastError)
        AnswerLastErrorLocally(result, record);
    return 0;
}

} // namespace vell
