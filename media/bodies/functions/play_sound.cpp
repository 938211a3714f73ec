// Vell_PlaySound: a sound, or a time range of it, played in the foreground until it ends or the user
// stops it (the plug-in clears the play state byte), or handed to the player pool to play in the
// background. Answers the last-error record as its text.
#include "core/handlers/parameters.h"
#include "core/shared/globals.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/sound/playback.h"
#include "media/sound/step_status.h"

#include <atomic>

namespace vell::bodies::work {
namespace {

// A time parameter, when present; a negative time stays negative.
Result<int32_t> TimeParameter(const HostDataVect* parms, uint32_t index, int32_t absent) {
    if (index >= ParameterCount(parms))
        return absent;
    Result<ParameterTime> time = LoadTimeParameter(parms, index, true);
    if (!time)
        return time.status();
    return time->negative ? -time->fixedSeconds : time->fixedSeconds;
}

// Plays in the foreground. The state moves from 1 to 2 only when the plug-in still waits: a stop that
// came before the sound began is not lost.
Status PlayInForeground(sound::MovieHolder sound) {
    std::atomic_ref<uint8_t> state = PlayState();
    const Status played = sound::PlaySynchronously(
        std::move(sound), [&] { return state.load() == 0; },
        [&] {
            uint8_t waiting = 1;
            state.compare_exchange_strong(waiting, 2);
        });
    state.store(0);
    return played;
}

} // namespace

Status Vell_PlaySound(const HostDataVect* parms) {
    const uint32_t count = ParameterCount(parms);
    bool background = false;
    if (count >= 2) {
        // As the plug-in's handler reads it, which waits for the sound unless it plays in the background.
        Result<bool> flag = GetHostBooleanParameter(parms, 1);
        if (!flag)
            return flag.status();
        background = *flag;
    }
    Result<int32_t> start = TimeParameter(parms, 2, 0);
    if (!start)
        return start.status();
    Result<int32_t> end = TimeParameter(parms, 3, sound::kPlayToEnd);
    if (!end)
        return end.status();
    sound::MovieHolder sound;
    if (Status loaded = GetParameterAsMovie(parms, 0, sound, true); !loaded)
        return CouldNotGetParameter(loaded, 0, "sound");
    if (sound.Empty())
        return Status(err::kParamError, "The container in argument #1 seems to be empty.");
    VELL_RETURN_IF_ERROR(sound::PreparePlayback(sound, *start, *end));
    if (background) {
        if (Status pooled = sound::GetMediaPool().Play(std::move(sound)); !pooled)
            return sound::StepFailed(pooled, "Error adding sound to the asynchronous pool.");
    } else if (Status played = PlayInForeground(std::move(sound)); !played) {
        return sound::StepFailed(played, "Error playing sound.");
    }
    return Status::Ok();
}

} // namespace vell::bodies::work
