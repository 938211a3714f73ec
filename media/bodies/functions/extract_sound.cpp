// Vell_ExtractSound: a time range of a sound as a new 16-bit stereo 44100 Hz WAVE file, referred to by the
// result container.
#include "core/handlers/parameters.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_edit.h"

namespace vell::bodies {
namespace {

Status ExtractSound(const HostDataVect* parms, HostData* result) {
    if (ParameterCount(parms) != 3)
        return Status(err::kParamError, "This function expects 3 parameters.");
    sound::MovieHolder sound;
    VELL_RETURN_IF_ERROR(LoadSoundParameter(parms, 0, sound));
    Result<ParameterTime> start = LoadTimeParameter(parms, 1, false);
    if (!start)
        return start.status();
    Result<ParameterTime> end = LoadTimeParameter(parms, 2, false);
    if (!end)
        return end.status();
    Result<std::string> file = sound::ExtractSound(sound.movie(), start->fixedSeconds, end->fixedSeconds);
    return ReferToResultFile(result, file, "Failed to set result.");
}

} // namespace

int16_t Vell_ExtractSound(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return RunContainerBody("Vell_ExtractSound", &ExtractSound, parms, result);
}

} // namespace vell::bodies
