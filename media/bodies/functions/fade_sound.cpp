// Vell_FadeSound: a sound faded in or out over a time range, as a new 16-bit stereo 44100 Hz WAVE file
// referred to by the result container. Times with a leading "-" count from the sound's end.
#include "core/handlers/parameters.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/fade.h"

namespace vell::bodies {
namespace {

Status FadeSound(const HostDataVect* parms, HostData* result) {
    if (ParameterCount(parms) != 5)
        return Status(err::kParamError, "This function expects 5 parameters.");
    sound::MovieHolder sound;
    VELL_RETURN_IF_ERROR(LoadSoundParameter(parms, 0, sound));
    Result<ParameterTime> start = LoadTimeParameter(parms, 1, true);
    if (!start)
        return start.status();
    Result<ParameterTime> end = LoadTimeParameter(parms, 2, true);
    if (!end)
        return end.status();
    Result<double> level = GetDoubleParameter(parms, 3);
    if (!level)
        return level.status();
    Result<bool> fadeOut = GetBooleanParameter(parms, 4);
    if (!fadeOut)
        return fadeOut.status();
    const sound::FadeRequest request{start->fixedSeconds, start->negative, end->fixedSeconds,
                                     end->negative,       *level,          *fadeOut};
    Result<std::string> file = sound::FadeSound(sound, request);
    return ReferToResultFile(result, file, "Failed to set result.");
}

} // namespace

int16_t Vell_FadeSound(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return RunContainerBody("Vell_FadeSound", &FadeSound, parms, result);
}

} // namespace vell::bodies
