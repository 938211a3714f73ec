// Vell_ExtractSound: a time range of a sound as a new 16-bit stereo 44100 Hz WAVE file, referred to by the
// result container.
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_edit.h"

namespace vell::bodies::work {

Status Vell_ExtractSound(ContainerResult result, sound::MovieHolder& sound, const ParameterTime& start,
                         const ParameterTime& end) {
    Result<std::string> file = sound::ExtractSound(sound.movie(), start.fixedSeconds, end.fixedSeconds);
    return ReferToResultFile(result.get(), file, "Failed to set result.");
}

} // namespace vell::bodies::work
