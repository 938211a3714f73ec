// Vell_StopSound: stops and releases every background player. Answers the last-error record as its text.
#include "core/shared/error_record.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/media_pool.h"

namespace vell::bodies {

int16_t Vell_StopSound(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    BeginErrorContext("Vell_StopSound");
    sound::GetMediaPool().StopAll();
    return ReturnOutcomeText(Status::Ok(), result, 127);
}

} // namespace vell::bodies
