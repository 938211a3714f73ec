// Vell_GetSoundInfo: a text report of a sound: its importer's format, and every sound track with its media
// and sample descriptions. An empty text on failure.
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_info.h"

namespace vell::bodies::work {

Result<std::string> Vell_GetSoundInfo(sound::MovieHolder& movie) {
    return ReportOfMovie(movie.movie(), &sound::SoundInfoReport);
}

} // namespace vell::bodies::work
