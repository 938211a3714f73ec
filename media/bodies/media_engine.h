// The media engine's start and stop, in the process that runs the bodies: the agent, or the plug-in that
// runs every body itself. Both run inside the plug-in entry's Init and Shutdown.
#pragma once

#include <cstdint>

namespace vell::bodies {

// The main run loop keeps the sound devices' time (real or virtual), the player pool is made, hosts of
// plug-in API version 54 or lower get both workarounds on by default, and the recording engine is
// started with the process's recorder (its absence does not fail the start), and what agents that have
// ended left in the temporary-items folder is removed. False when the engine cannot run.
bool StartMediaEngine(int16_t hostApiVersion);
// Stops and releases every background player and stops the recording engine (a recording that runs is
// finished).
void StopMediaEngine();

} // namespace vell::bodies
