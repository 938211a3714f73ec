// The agent's host-API proxy: every FM_ operation of the host's API (hostapi/fm_api.h), defined in the
// agent as a message to the plug-in, which performs it on the real host objects. A host object in the
// agent is the address of an AgentObjectHandle; the proxy allocates the handles of the objects that
// operations answer and frees them in the class's Delete.
//
// Each proxy writes the caller's error record: the plug-in's record when the message was served, {-1,
// status} when it failed (a transport or reply-check status; the outputs then keep their defaults), {1,
// 1} when no handle could be allocated. Registrations are answered in the agent: {1, 0} and 0.
//
// Besides the FM_ operations, the senders of two messages of the link's own:
#pragma once

#include "core/shared/globals.h"
#include "hostapi/types.h"

#include <cstdint>

namespace vell::proxy {

// The SQL query with separators: the plug-in answers 46 (this host offers none).
int16_t ExprEnvQueryWithSeparators(const HostExprEnv* self, const HostText* expression, HostData* result,
                                   uint16_t colSep, uint16_t rowSep, HostExceptionRecord* err);

// The plug-in's mouse-up points: whether they are known, and the two points. False, with the points
// untouched, when the message fails.
bool AgentGetMouseUpPoints(Point* topLeft, Point* bottomRight);

} // namespace vell::proxy
