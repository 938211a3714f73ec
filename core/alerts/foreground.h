// Bringing the agent to the front around a modal dialog and giving the front back afterwards: a stack of
// the applications that were in front, one entry per open dialog.
#pragma once

namespace vell {

// true: the application in front is pushed, this application becomes regular and activates itself.
// false: the last pushed application, if any, is popped and activated again; this application's
// policy becomes prohibited in every case. The stack is released whenever it becomes empty.
void SetAgentForeground(bool front);

// Before a modal dialog or panel, and after it.
void BringAgentToFront();
void RestoreFrontApplication();

} // namespace vell
