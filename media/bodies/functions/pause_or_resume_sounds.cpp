// Vell_PlayPause: pauses the background players that play and resumes the paused ones (all players, or
// the one of the number given). Answers the last-error record as its text.
#include "media/bodies/boundary_bodies.h"
#include "media/sound/media_pool.h"

namespace vell::bodies::work {

Status Vell_PlayPause(long number) {
    return sound::GetMediaPool().ForEachMovie(static_cast<uint64_t>(number), sound::PoolAction::kPauseResume);
}

} // namespace vell::bodies::work
