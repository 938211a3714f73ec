// Vell_GetVideoInfo: a text report of a movie: where it lives, its size and duration, its first video
// track and its first sound track. An empty text on failure.
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/movies/movie_info.h"

namespace vell::bodies::work {

Result<std::string> Vell_GetVideoInfo(sound::MovieHolder& movie) {
    return ReportOfMovie(movie.movie(), &movies::MovieInfoReport);
}

} // namespace vell::bodies::work
