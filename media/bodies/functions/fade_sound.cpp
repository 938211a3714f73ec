// Vell_FadeSound: a sound faded in or out over a time range, as a new 16-bit stereo 44100 Hz WAVE file
// referred to by the result container. Times with a leading "-" count from the sound's end.
#include "core/handlers/parameters.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/fade.h"

namespace vell::bodies::work {

Status Vell_FadeSound(ContainerResult result, sound::MovieHolder& sound, const ParameterTime& start,
                      const ParameterTime& end, double level, bool fadeOut) {
    const sound::FadeRequest request{start.fixedSeconds, start.negative, end.fixedSeconds,
                                     end.negative,       level,          fadeOut};
    Result<std::string> file = sound::FadeSound(sound, request);
    return ReferToResultFile(result.get(), file, "Failed to set result.");
}

} // namespace vell::bodies::work
