// The playback wait of Vell_PlaySound: unless the sound plays in the background, the call runs on a second
// thread (forwarded to the agent, or the body itself in the plug-in that runs every body) while the
// host's thread waits in a modal session that a click, Escape or Command-period ends. The play state byte
// of the globals record tells both sides how the playback stands: 1 while the plug-in runs the call, 2
// once the sound plays, 0 when it ends or is to stop.
#pragma once

#include "hostapi/types.h"
#include "platform/appkit/event_loop.h"

#include <cstdint>
#include <optional>

namespace vell::plugin {

struct PlaybackContext {
    int16_t functionId;
    const HostExprEnv* env;
    const HostDataVect* parms;
    HostData* result;
    int16_t answer; // the call's answer
};

// Runs the call, as the build runs the bodies: forwarded to the agent, or the body in this process.
int16_t PlaySoundCall(PlaybackContext& context);
// Runs the call (play state 1 first when `setPlaying`, 0 afterwards), the answer into the context.
void ForwardPlaySound(PlaybackContext& context, bool setPlaying);
// Runs the call on the calling thread.
int16_t PlaySoundInBackground(PlaybackContext& context);
// Play state 1, the call on a joinable thread, the modal wait on this one, then the join: answers the
// call's answer, or the system's error when the thread cannot be made or joined (nothing is played
// and nothing waited for when it cannot be made).
int16_t PlaySoundAndWait(PlaybackContext& context);
// The modal wait: until the play state is 0, a mouse button is down, or the monitor stops it.
void WaitWhilePlaying();
// The wait's event filter: a mouse-down, Escape, or "." with Command clears the play state, stops the
// session and is swallowed; every other event is passed on.
std::optional<platform::appkit::Event> PlaybackEventMonitor(const platform::appkit::Event& event);

} // namespace vell::plugin
