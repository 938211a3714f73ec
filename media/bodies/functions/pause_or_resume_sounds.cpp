// Vell_PlayPause: pauses the background players that play and resumes the paused ones (all players, or
// the one of the number given). Answers the last-error record as its text.
#include "core/handlers/parameters.h"
#include "core/shared/error_record.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/media_pool.h"

namespace vell::bodies {
namespace {

constexpr size_t kResultCharacters = 255;

Status PlayPause(const HostDataVect* parms) {
    const uint32_t count = ParameterCount(parms);
    if (count >= 2)
        return Status(err::kParamError, "This function requires 0 or 1 parameter.");
    long number = 0;
    if (count == 1) {
        if (Result<long> given = GetIntegerParameter(parms, 0))
            number = *given;
    }
    return sound::GetMediaPool().ForEachMovie(static_cast<uint64_t>(number), sound::PoolAction::kPauseResume);
}

} // namespace

int16_t Vell_PlayPause(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    BeginErrorContext("Vell_PlayPause");
    return ReturnOutcomeText(PlayPause(parms), result, kResultCharacters);
}

} // namespace vell::bodies
