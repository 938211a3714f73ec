// Where the bodies of the functions that run in the agent are reached, wired by the build: through the
// agent link (the agent process runs them; agent_link/), or in the plug-in itself (in_process/).
#pragma once

#include <cstdint>

namespace vell::plugin {

// At Init, before the version check: the agent link with the shared page that holds the globals record
// (the agent itself starts on the first forwarded call), or the globals record in the plug-in's own
// memory. False when that cannot be had.
bool StartFunctionBodies();
// After the host's version is accepted at Init: the media engine, in the plug-in that runs every body
// itself. The agent starts its own around the entry's Init and Shutdown, and the plug-in that forwards
// the bodies runs none: it loads no media library that its own handlers do not call. False when the
// engine cannot run.
bool StartOwnMediaEngine(int16_t hostApiVersion);
// At Shutdown and after a refused Init, before the bodies stop: stops that engine.
void StopOwnMediaEngine();
// Whether Init registers the functions and steps with the host (and Shutdown unregisters them): not in
// the agent, which runs the same entry only to serve the plug-in's forwarded calls. Its host API takes
// no registrations, yet the texts that would name each function are host objects made in the plug-in,
// several hundred round trips at every start of the agent.
bool FunctionsRegisterWithHost();
// At Shutdown and after a refused Init: tells the agent to quit and stops the link, or resets and
// releases the plug-in's own globals record.
void StopFunctionBodies();

} // namespace vell::plugin
