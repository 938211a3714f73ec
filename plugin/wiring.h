// Where the bodies of the functions that run in the agent are reached, wired by the build: through the
// agent link (the agent process runs them; agent_link/), or in the plug-in itself (in_process/).
#pragma once

namespace vell {

// At Init, before the version check: the agent link with the shared page that holds the globals record
// (the agent itself starts on the first forwarded call), or the globals record in the plug-in's own
// memory. False when that cannot be had.
bool StartFunctionBodies();
// Whether this process runs the bodies, and with them the media engine: the agent (which runs the same
// entry), or the plug-in that runs every body itself; not the plug-in that forwards them.
bool FunctionBodiesRunHere();
// At Shutdown and after a refused Init: tells the agent to quit and stops the link, or resets and
// releases the plug-in's own globals record.
void StopFunctionBodies();

} // namespace vell
