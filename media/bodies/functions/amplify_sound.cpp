// Vell_Amplify: the samples of a sound multiplied by a factor under a ceiling (a fraction of full scale;
// exactly -1 normalises), as a new movie file referred to by the result container.
#include "media/bodies/functions/amplify_sound.h"
#include "base/file_errors.h"

#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/amplify.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

namespace vell::bodies {

Status AmplifyIntoResult(ContainerResult result, sound::MovieHolder& sound, double factor, double ceiling) {
    if (Status converted = sound::EnsurePcmSound(sound); !converted)
        return sound::StepFailed(converted, "Could not convert sound.");
    // The scaling's failure leaves only its code and the code's own text; a file size limit, which no
    // code's text names, keeps its message.
    Result<std::string> file = sound::AmplifySound(sound, factor, ceiling);
    if (!file)
        return MetFileSizeLimit(file.status()) ? file.status() : Status(file.code());
    return ReferToResultFile(result.get(), file, "Could not set QuickTime container.");
}

Status work::Vell_Amplify(ContainerResult result, sound::MovieHolder& sound, double factor, double ceiling) {
    return AmplifyIntoResult(result, sound, factor, ceiling);
}

} // namespace vell::bodies
