// Vell_EffectDialog ( effectType {; previewImage {; previewImage2}} ): the effect the user chooses, with its
// settings, as the effect description text that Vell_EffectApply reads.
#include "base/error_codes.h"
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "files/handler_support.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_dialogs.h"

namespace vell::bodies {
namespace {

// The preview images must open when given, though nobody sees them.
Status CheckPreviewImages(const HostDataVect* parms) {
    for (uint32_t index = 1; index < ParameterCount(parms) && index < 3; ++index) {
        if (ParameterAt(parms, index).IsEmpty())
            continue;
        Result<media::OpenedImage> preview = media::OpenImageParameter(ParameterAt(parms, index).get());
        if (!preview)
            return preview.status();
    }
    return Status::Ok();
}

void ChooseEffect(const HostDataVect* parms) {
    if (ParameterCount(parms) == 0)
        return SetErrorResult(Status(err::kParameterCount, "Requires either 1, 2 or 3 parameters"));
    Result<FourCC> type = GetImageTypeParameter(parms, 0);
    if (!type)
        return SetErrorResult(type.status());
    if (Status previews = CheckPreviewImages(parms); !previews.ok())
        return SetErrorResult(previews);
    const images::EffectChoice choice = images::ChooseVideoEffect(*type);
    switch (choice.outcome) {
    case images::EffectChoice::kChosen:
        return SetResultText(choice.description.c_str(), kNativeEncoding);
    case images::EffectChoice::kCancelled:
        return SetErrorResult(0, "Cancel", kNativeEncoding);
    case images::EffectChoice::kNothingOffered:
        return SetErrorResult(Status(err::kFrameworkMalfunction, "Some inexplicable QT malfunction"));
    }
}

} // namespace

int16_t Vell_EffectDialog(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    BringAgentToFront();
    ChooseEffect(parms);
    FinishWithResultText(result);
    RestoreFrontApplication();
    return 0;
}

} // namespace vell::bodies
