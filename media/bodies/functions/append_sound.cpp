// Vell_AppendSound: two sounds one after the other, as a new 16-bit stereo 44100 Hz WAVE file referred to
// by the result container.
#include "core/handlers/parameters.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_edit.h"

namespace vell::bodies::work {

Status Vell_AppendSound(ContainerResult result, sound::MovieHolder& first, sound::MovieHolder& second) {
    Result<std::string> file = sound::AppendSounds(first.movie(), second.movie());
    return ReferToResultFile(result.get(), file, "Could not set output.");
}

} // namespace vell::bodies::work
