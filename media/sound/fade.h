// Fading a sound in or out over a time range: a tween track drives the sound track's volume from the
// loud value (level x 255, as 8.8) to 0 for a fade out, or from 0 to it for a fade in; the fade out
// keeps the sound from its start to the fade's end, the fade in from the fade's start to its end.
#pragma once

#include <cstdint>
#include <string>

#include "media/framework/movie.h"
#include "media/sound/movie_holder.h"

namespace vell::sound {

struct FadeRequest {
    int32_t start = 0; // 16.16 seconds
    bool startFromEnd = false;
    int32_t end = 0;
    bool endFromEnd = false;
    double level = 1;
    bool fadeOut = true;
};

// The range in 16.16 seconds after sanitising: times counted from the end, out of range, swapped.
struct FadeRange {
    int32_t start = 0;
    int32_t end = 0;
    double level = 1;
};
FadeRange SanitizeFade(const FadeRequest& request, media::TimeValue duration, media::TimeScale scale);

// The faded movie (the sound with its tween track, cut to the kept range).
Result<media::Movie> BuildFadeEnvelope(const media::Movie& sound, const FadeRange& range, bool fadeOut);

// The whole operation: importer check ('M4A ' converted to PCM first), sanitising, envelope, WAVE.
// Answers the temporary WAVE file's path.
Result<std::string> FadeSound(MovieHolder& sound, const FadeRequest& request);

} // namespace vell::sound
