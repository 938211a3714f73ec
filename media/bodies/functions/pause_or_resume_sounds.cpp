// Vell_PlayPause: pauses the background players that play and resumes the paused ones (all players, or
// the one of the number given). Answers the last-error record as its text.
#include "core/handlers/parameters.h"
#include "media/bodies/boundary_bodies.h"
#include "media/sound/media_pool.h"

namespace vell::bodies::work {

Status Vell_PlayPause(const HostDataVect* parms) {
    long number = 0;
    if (ParameterCount(parms) == 1) {
        if (Result<long> given = GetIntegerParameter(parms, 0))
            number = *given;
    }
    return sound::GetMediaPool().ForEachMovie(static_cast<uint64_t>(number), sound::PoolAction::kPauseResume);
}

} // namespace vell::bodies::work
