// Vell_MixSounds: two sounds played together from their start, as a new 16-bit stereo 44100 Hz WAVE file
// (as long as the longer sound) referred to by the result container.
#include "core/handlers/parameters.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_edit.h"

namespace vell::bodies {
namespace {

Status MixSounds(const HostDataVect* parms, HostData* result) {
    sound::MovieHolder first;
    sound::MovieHolder second;
    VELL_RETURN_IF_ERROR(LoadTwoSoundParameters(parms, first, second));
    Result<std::string> file = sound::MixSounds(first.movie(), second.movie());
    return ReferToResultFile(result, file, "Could not set result.");
}

} // namespace

int16_t Vell_MixSounds(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return RunContainerBody("Vell_MixSounds", &MixSounds, parms, result);
}

} // namespace vell::bodies
