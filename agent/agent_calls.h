// Serving forwarded calls in the agent: the server routines of the agent-call messages, the hand-over of
// each body to the main thread, and the table of bodies.
#pragma once

#include "agentlink/agent_object_handle.h"
#include "agentlink/link_message.h"
#include "hostapi/types.h"

#include <cstdint>
#include <functional>

namespace vell::agent {

// A function body as the agent runs it: the handler signature, the host objects being pointers to the
// objects' handles.
using AgentBody = ExternalFunctionHandler;

// The body of an agent-call message (14501 and up); null for none. Defined by the agent's body table.
AgentBody FindAgentBody(uint16_t message);

// Runs the body with the three handles: on the main thread at once, from another thread through the
// hand-over (waiting until it has run). Creates the result text before the first body. Answers 0 once the
// body has run; -308 (as if the agent had died before answering) when the agent is ending and the body
// did not run, so that the call is never answered as done.
int32_t DispatchPluginCall(AgentBody body, int16_t& errcode, int16_t functionId,
                           agentlink::AgentObjectHandle env, agentlink::AgentObjectHandle parms,
                           agentlink::AgentObjectHandle result);

// The demux of the forwarded calls, which the agent hands to its link when it starts: each call runs the
// body of its message (-303 for a message without one); Quit ends the application.
bool ServeAgentCalls(const agentlink::Message& request, agentlink::Message& reply);

// The hand-over with activation: the agent comes to the front for the body, and the application and key
// window that were in front get it back afterwards. Answers whether the body ran.
bool PerformPluginFunctionActivated(const std::function<void()>& body);

} // namespace vell::agent
