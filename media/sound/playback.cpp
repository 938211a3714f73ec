/*
 * Readies a loaded sound and plays it in the foreground. PreparePlayback turns pictures off and
 * swaps the holder's movie for a copy of the chosen range. PlaySynchronously then builds a Player
 * on the shared output device and calls its Task until the player is done, a stop is asked for, or
 * a step fails. The pool's defaults give the volume, rate and balance.
 */
#include "media/sound/playback.h"

#include <algorithm>

namespace vell::sound {
namespace {

// This is the longest one Task call may wait, so a stop request is seen within about 0.2 s.
constexpr double kTaskSeconds = 0.2;

} // namespace

Status PreparePlayback(MovieHolder& holder, int32_t fixedStart, int32_t fixedEnd) {
    media::Movie& movie = holder.movie();
    for (media::Track& track : movie.tracks) {
        if (track.IsVisual())
            track.enabled = false;
    }
    const media::TimeValue duration = movie.Duration();
    const media::TimeScale scale = movie.timeScale;
    // Example: fixedEnd 1 << 15 is 0.5 s, which is 22050 at a time scale of 44100, then capped at
    // the duration.
    media::TimeValue end = fixedEnd == kPlayToEnd || fixedEnd < 0
                               ? duration
                               : std::min(duration, media::FixedSecondsToTime(fixedEnd, scale));
    media::TimeValue start =
        fixedStart < 0 ? 0 : std::min(duration, media::FixedSecondsToTime(fixedStart, scale));
    // A reversed range plays forward: start 1.5 s and end 0.5 s become 0.5 s to 1.5 s.
    if (end < start)
        std::swap(start, end);
    Result<media::Movie> copy = media::CopyMovieSelection(movie, start, end - start);
    if (!copy)
        return Status(copy.status().code(), "Error making sound selection.");
    // The copy refers to the loaded movie's data, which lives on in the release list.
    auto loaded = std::make_shared<media::Movie>(std::move(movie));
    holder.Reset(std::move(*copy));
    // The captured shared pointer keeps the loaded movie alive until the holder runs its release
    // actions.
    holder.AddRelease([loaded] {});
    holder.movie().preferredVolume =
        MediaPool::VolumeFromValue(GetMediaPool().GetSetting(0, PoolSetting::kVolume));
    return Status::Ok();
}

Status PlaySynchronously(MovieHolder holder, const std::function<bool()>& stopRequested,
                         const std::function<void()>& started) {
    Result<audio::OutputDevice*> device = audio::SharedOutputDevice();
    if (!device)
        return device.status();
    MediaPool& pool = GetMediaPool();
    Result<std::unique_ptr<Player>> player =
        Player::Create(std::move(holder), **device, audio::DeviceClock());
    if (!player)
        return player.status();
    (*player)->GoToBeginning();
    (*player)->SetPreferredRate(media::ToFixed(pool.GetSetting(0, PoolSetting::kRate)));
    (*player)->SetBalance(pool.GetSetting(0, PoolSetting::kBalance));
    // A failed start returns before `started` runs, for example when the rate is not above 0.
    VELL_RETURN_IF_ERROR((*player)->Start());
    if (started)
        started();
    Status status;
    for (;;) {
        if ((*player)->IsDone())
            break;
        // This is checked between tasks, so at most one Task's wait passes before a stop is
        // noticed.
        if (stopRequested && stopRequested()) {
            status = Status(err::kUserCanceled);
            break;
        }
        status = (*player)->Task(kTaskSeconds);
        if (!status)
            break;
    }
    (*player)->Stop();
    return status;
}

} // namespace vell::sound
