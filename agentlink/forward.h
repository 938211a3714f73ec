// Forwarding a function call to the agent, where its body runs.
#pragma once

#include "base/status.h"
#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>

namespace vell::agentlink {

// Sends the call as the agent message, waits for the agent's answer (starting the agent when it cannot
// be reached, and sending once more), and records a failure of the link in the last-error record.
// Always answers 0.
int16_t ForwardToAgent(uint16_t message, int16_t functionId, const HostExprEnv* env,
                       const HostDataVect* parms, HostData* result);
// The same, failing with the code it recorded (success when the agent answered the call). A death of the
// agent during the call (-308) is recorded under the name of the function called.
Status ForwardCallToAgent(uint16_t message, int16_t functionId, const HostExprEnv* env,
                          const HostDataVect* parms, HostData* result);

// Writes the last-error record's "$%d:%s" text, cut to size - 1 bytes, into the result: the answer of the
// bodies that answer their record as text.
void AnswerLastErrorText(HostData* result, size_t size);

// The code recorded for a failed first attempt's status: its low 16 bits as a signed number, or the
// whole status when those bits are 0 (a failure must never read as "No error.").
int32_t FirstAttemptCode(int32_t status);

} // namespace vell::agentlink
