// Vell_GetVideoInfo: a text report of a movie: where it lives, its size and duration, its first video
// track and its first sound track. An empty text on failure.
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/movies/movie_info.h"

namespace vell::bodies {

int16_t Vell_GetVideoInfo(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return RunMovieReportBody("Vell_GetVideoInfo", "movie", &movies::MovieInfoReport, parms, result);
}

} // namespace vell::bodies
