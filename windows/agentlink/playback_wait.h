// The Windows playback wait of Vell_PlaySound when the sound does not play in the background: the call is
// forwarded from a play thread while the host's thread waits for it, taking the user's input; a click or
// Escape clears the play state byte of the shared page, which ends the agent's play loop.
#pragma once

#include "core/shared/globals.h"
#include "hostapi/types.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vell::winlink {

// The play state byte of the globals record at the start of the shared page, where the agent finds it:
// 1 while the plug-in forwards the call, 2 once the agent plays, 0 when the playback ends or is to stop.
inline constexpr size_t kPlayStateOffset = offsetof(VELLARIONGLOBALS, playState);
// The hot key of the wait: Escape without modifiers, bound to the waiting thread.
inline constexpr int kPlaybackHotKey = 41378;
// The wait's answer when the play thread cannot start.
inline constexpr int32_t kPlayThreadNotStarted = -108;

// The forwarded call of Vell_PlaySound and the forward's answer (the code its handler records).
struct PlaybackCall {
    int16_t functionId = 0;
    const HostExprEnv* env = nullptr;
    const HostDataVect* parms = nullptr;
    HostData* result = nullptr;
    int32_t forwarded = 0;
};

// Forwards the call through Vell_PlaySound's procedure with the play state 1 during the forward and 0
// after it; the answer goes into `call.forwarded`.
void ForwardPlaySound(PlaybackCall& call);

// Forwards the call from a play thread and waits for it on this thread, dispatching the other queued
// messages. Answers 0 once the play thread has ended, the system's error when the hot key cannot be
// registered (nothing is played), or kPlayThreadNotStarted.
int32_t WaitWhilePlaying(PlaybackCall& call);

// What the wait does with each queued message while the sound plays: a left, right or middle
// button-down or the wait's hot key stops the playback and is swallowed, and so is the button-up of the
// button-down that stopped it; every other message is for the host.
class PlaybackInputFilter {
public:
    // True when the message is swallowed; `playState` is cleared when it stops the playback.
    bool Swallows(const MSG& message, std::atomic_ref<uint8_t> playState);

private:
    UINT stoppingButton_ = 0; // the button-down that stopped the playback, until its button-up
};

} // namespace vell::winlink
