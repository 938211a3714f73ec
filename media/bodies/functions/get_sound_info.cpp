// Vell_GetSoundInfo: a text report of a sound: its importer's format, and every sound track with its media
// and sample descriptions. An empty text on failure.
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_info.h"

namespace vell::bodies {

int16_t Vell_GetSoundInfo(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return RunMovieReportBody("Vell_GetSoundInfo", "sound", &sound::SoundInfoReport, parms, result);
}

} // namespace vell::bodies
