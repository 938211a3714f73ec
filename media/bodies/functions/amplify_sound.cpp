// Vell_Amplify: the samples of a sound multiplied by a factor under a ceiling (a fraction of full scale;
// exactly -1 normalises), as a new movie file referred to by the result container.
#include "core/handlers/parameters.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_parameter.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/amplify.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

namespace vell::bodies {
namespace {

Status Amplify(const HostDataVect* parms, HostData* result) {
    const uint32_t count = ParameterCount(parms);
    if (count < 2)
        return Status(err::kParamError, "This function requires 2 or 3 parameters.");
    sound::MovieHolder sound;
    VELL_RETURN_IF_ERROR(LoadSoundParameter(parms, 0, sound));
    Result<double> factor = GetDoubleParameter(parms, 1);
    if (!factor)
        return sound::StepFailed(factor.status(), "Could not get parameter #2 as number.");
    double ceiling = 1;
    if (count >= 3) {
        Result<double> given = GetDoubleParameter(parms, 2);
        if (!given)
            return sound::StepFailed(given.status(), "Could not get parameter #3 as number.");
        ceiling = *given;
    }
    if (Status converted = sound::EnsurePcmSound(sound); !converted)
        return sound::StepFailed(converted, "Could not convert sound.");
    // The scaling's failure leaves only its code and the code's own text.
    Result<std::string> file = sound::AmplifySound(sound, *factor, ceiling);
    if (!file)
        return Status(file.code());
    return ReferToResultFile(result, file, "Could not set QuickTime container.");
}

} // namespace

int16_t Vell_Amplify(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return RunContainerBody("Vell_Amplify", &Amplify, parms, result);
}

} // namespace vell::bodies
