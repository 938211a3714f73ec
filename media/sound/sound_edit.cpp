/*
 * Builds new sounds from existing movies: cutting a time range, putting one movie after another,
 * and laying two over each other from time zero. Each public function first assembles the result
 * as an in-memory Movie and reports a failed step through StepFailed with its own message. It then
 * hands the movie to WriteWaveResult, which exports it to a new temporary .wav file, reopens that
 * file as a check and answers its path.
 */
#include "media/sound/sound_edit.h"

#include "media/framework/importers.h"
#include "media/framework/temporary_items.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

namespace vell::sound {

using media::Movie;

namespace {

// Writes the movie as a temporary WAVE file and checks that it opens; its path.
Result<std::string> WriteWaveResult(const Movie& movie, std::string_view exportFailed,
                                    std::string_view openFailed) {
    Result<std::string> path = media::CreateTemporaryFile(".wav");
    if (!path)
        return StepFailed(path.status(), "Could not get reference to temporary file.");
    // The file is wrapped from the moment it is created, and only the success path calls Keep, so
    // each failure return below leaves without it.
    PendingResultFile file(*path);
    if (Status written = ExportMovieAudioAsWave(movie, *path); !written)
        return StepFailed(written, exportFailed);
    if (Result<Movie> opened = media::OpenMovieFile(*path); !opened)
        return StepFailed(opened.status(), openFailed);
    return file.Keep();
}

} // namespace

Result<std::string> ExtractSound(const Movie& sound, int32_t fixedStart, int32_t fixedEnd) {
    // The difference is taken in 64 bits so it cannot wrap: with fixedStart = INT32_MIN and
    // fixedEnd = INT32_MAX it is 4294967295, which is refused here with kInvalidDuration. Any
    // difference that fits in int32, negative ones included, is passed on to
    // CopyMovieSelectionRange.
    const int64_t duration = int64_t(fixedEnd) - int64_t(fixedStart);
    Result<Movie> copy = duration < INT32_MIN || duration > INT32_MAX
                             ? Result<Movie>(Status(err::kInvalidDuration))
                             : CopyMovieSelectionRange(sound, fixedStart, int32_t(duration));
    if (!copy)
        return StepFailed(copy.status(), "Could not extract sound.");
    return WriteWaveResult(*copy, "Failed to export sound as WAVE.", "Failed to open extracted result.");
}

Result<std::string> AppendSounds(const Movie& first, const Movie& second) {
    Movie joined;
    // The joined movie gets the first sound's time scale before anything is inserted into it.
    joined.timeScale = first.timeScale;
    Status status = media::InsertMovieSegment(first, 0, first.Duration(), joined, 0);
    if (status)
        status = media::InsertMovieSegment(second, 0, second.Duration(), joined, joined.Duration());
    if (!status)
        return StepFailed(status, "Could not concatenate sounds.");
    return WriteWaveResult(joined, "Could not concatenate sounds.", "Could not concatenate sounds.");
}

Result<std::string> MixSounds(const Movie& first, const Movie& second) {
    // Both sounds are overlaid at time 0 onto this base rather than inserted one after the other.
    // The tests expect the result to last as long as the longer sound and the overlapping samples
    // to be summed with saturation.
    Movie mix = BuildSilentBaseMovie();
    Status status =
        media::InsertMovieSegment(first, 0, first.Duration(), mix, 0, media::SegmentPlacement::kOverlay);
    if (status)
        status = media::InsertMovieSegment(second, 0, second.Duration(), mix, 0,
                                           media::SegmentPlacement::kOverlay);
    if (!status)
        return StepFailed(status, "Could not mix sounds.");
    // The result is named ".wav", so it is written as WAVE (the mix of both sounds).
    return WriteWaveResult(mix, "Could not mix sounds.", "Could not mix sounds.");
}

} // namespace vell::sound
