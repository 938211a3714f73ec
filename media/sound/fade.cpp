/*
 * Turns a fade request into a sanitised range in 16.16 seconds and builds a copy of the movie in
 * which a tween track drives the first sound track's volume. The copy is cut to the kept span and
 * exported as WAVE to a temporary file. FadeSound runs these steps in order: PCM conversion for
 * 'M4A ' imports, SanitizeFade on the movie's duration and scale, BuildFadeEnvelope, export, and a
 * reopen of the written file. Each failure is wrapped by StepFailed with its own message, and the
 * path comes back through PendingResultFile::Keep only after every step succeeds.
 */
#include "media/sound/fade.h"

#include <cmath>

#include "media/framework/atom_container.h"
#include "media/framework/importers.h"
#include "media/framework/temporary_items.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

namespace vell::sound {

using media::Movie;
using media::TimeValue;

FadeRange SanitizeFade(const FadeRequest& request, TimeValue duration, media::TimeScale scale) {
    // Both times are converted from 16.16 seconds to the movie's units before any checks. With a
    // duration of 6000 at scale 600, a start 2 s from the end becomes 4800, which is 8 s.
    const TimeValue start = media::FixedSecondsToTime(request.start, scale);
    const TimeValue end = media::FixedSecondsToTime(request.end, scale);
    TimeValue from = request.startFromEnd ? duration - start : start;
    if (from < 0 || from > duration)
        from = 0;
    TimeValue to = end;
    if (request.endFromEnd)
        to = duration - end >= 0 && duration - end <= duration ? duration - end : duration;
    else if (to < 0 || to > duration)
        to = duration;
    FadeRange range;
    range.level = request.level;
    // The test is negated so that NaN also takes the default: 0 for a fade out, 1 for a fade in.
    // Level 2 fading out therefore becomes 0.
    if (!(range.level >= 0 && range.level <= 1))
        range.level = request.fadeOut ? 0 : 1;
    // min and max swap a reversed range: a start of 5 s and an end of 2 s give 2..5 s.
    range.start = media::TimeToFixedSeconds(std::min(from, to), scale);
    range.end = media::TimeToFixedSeconds(std::max(from, to), scale);
    return range;
}

Result<Movie> BuildFadeEnvelope(const Movie& sound, const FadeRange& range, bool fadeOut) {
    // Works on a copy, so the caller's movie is left untouched. It fails when there is no sound
    // track or the track has no media.
    Movie movie = sound;
    const media::Track* first = movie.FirstSoundTrack();
    if (!first)
        return Status(err::kInvalidSoundTrack);
    if (!first->media)
        return Status(err::kInvalidSoundMedia);
    const uint32_t soundId = first->id;
    const media::TimeScale scale = movie.timeScale;
    const TimeValue start = media::Rescale(range.start, media::kFixedOne, scale);
    // end is start plus the rescaled length of the range, so length is exactly that rescaled
    // difference.
    const TimeValue end = start + media::Rescale(int64_t(range.end) - range.start, media::kFixedOne, scale);
    const TimeValue length = end - start;

    // The tween: from the loud value to 0 for a fade out, from 0 to it for a fade in, over the range.
    const auto loud = uint16_t(std::trunc(range.level * 255));
    media::Atom data{FourCC("data"), 1, {}, {}};
    // Two big-endian 16-bit values, the start value first.
    const uint16_t values[2] = {fadeOut ? loud : uint16_t(0), fadeOut ? uint16_t(0) : loud};
    for (uint16_t v : values) {
        data.data.push_back(uint8_t(v >> 8));
        data.data.push_back(uint8_t(v));
    }
    // The tween's leaves are 'twnt', the two values, 'twst' 0 and 'twdu' set to the length capped
    // at UINT32_MAX.
    const media::Atom tween{
        media::kTweenMediaType,
        1,
        {},
        {media::LeafU16(FourCC("twnt"), 1), data, media::LeafU32(FourCC("twst"), 0),
         media::LeafU32(FourCC("twdu"), uint32_t(std::min<TimeValue>(length, UINT32_MAX)))}};
    auto sample = std::make_shared<const media::Bytes>(media::WriteAtomContainer({tween}));
    media::Track& tweenTrack = movie.NewTrack(media::kTweenMediaType, scale);
    tweenTrack.volume = 0;
    tweenTrack.media->AddDataRef(media::DataRef::Memory(sample));
    media::SampleDescription description;
    description.format = media::kTweenMediaType;
    const uint32_t index = tweenTrack.media->AddDescription(description);
    // An empty range adds no sample and inserts nothing, which leaves the tween track empty.
    if (length > 0) {
        tweenTrack.media->samples.Append(media::SampleRun{
            0, 1, uint32_t(sample->size()), uint32_t(std::min<TimeValue>(length, UINT32_MAX)), index});
        tweenTrack.InsertMedia(start, 0, length, scale);
    }
    const uint32_t tweenId = tweenTrack.id;
    // The sound track is looked up again by the id saved before NewTrack, instead of through the
    // earlier pointer.
    media::Track* soundTrack = movie.FindTrack(soundId);
    soundTrack->references.push_back(media::TrackReference{media::kSoundSourceReference, {tweenId}});
    // The entry's index is the references count after the push, which is the 1-based index of the
    // tween reference.
    soundTrack->inputMap.push_back(
        media::InputMapEntry{uint32_t(soundTrack->references.size()), media::kVolumeInput, 1});

    // A fade out keeps the sound up to the fade's end, a fade in from the fade's start.
    const TimeValue keepFrom = fadeOut ? 0 : start;
    const TimeValue keepTo = fadeOut ? end : movie.Duration();
    // A fade out over 2..4 s keeps 0..4 s. A fade in over 2..4 s of a 10 s sound keeps 2..10 s.
    return media::CopyMovieSelection(movie, keepFrom, keepTo - keepFrom);
}

Result<std::string> FadeSound(MovieHolder& sound, const FadeRequest& request) {
    // A movie made in memory has no importer: it counts as a sound resource.
    const FourCC importer =
        sound.movie().importerSubtype.empty() ? FourCC("sfil") : sound.movie().importerSubtype;
    // Only 'M4A ' imports are converted, and other importers go straight to sanitising.
    if (importer == FourCC("M4A ")) {
        if (Status converted = EnsurePcmSound(sound); !converted)
            return StepFailed(converted, "Failed to convert movie into intermediate format");
    }
    const FadeRange range = SanitizeFade(request, sound.movie().Duration(), sound.movie().timeScale);
    Result<Movie> faded = BuildFadeEnvelope(sound.movie(), range, request.fadeOut);
    if (!faded)
        return StepFailed(faded.status(), "Fading failed.");
    Result<std::string> path = media::CreateTemporaryFile(".wav");
    if (!path)
        return StepFailed(path.status(), "Could not get reference to a temporary file.");
    PendingResultFile file(*path);
    if (Status written = ExportMovieAudioAsWave(*faded, *path); !written)
        return StepFailed(written, "Failed to export sound as WAVE.");
    // The written file must open again, otherwise the call fails. The opened movie itself is
    // dropped.
    if (Result<Movie> opened = media::OpenMovieFile(*path); !opened)
        return StepFailed(opened.status(), "Failed to open sound file.");
    return file.Keep();
}

} // namespace vell::sound
