// Vell_EffectDialog ( effectType {; previewImage {; previewImage2}} ): the effect the user chooses, with its
// settings, as the effect description text that Vell_EffectApply reads.
#include "base/error_codes.h"
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "files/handler_support.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_dialogs.h"

namespace vell::bodies::work {
namespace {

// The preview images must open when given, though nobody sees them.
Status CheckPreviewImages(const HostDataVect* parms) {
    for (uint32_t index = 1; index < ParameterCount(parms) && index < 3; ++index) {
        if (ParameterAt(parms, index).IsEmpty())
            continue;
        Result<bodies::OpenedImage> preview = bodies::OpenImageParameter(ParameterAt(parms, index).get());
        if (!preview)
            return preview.status();
    }
    return Status::Ok();
}

ResultAnswer<std::string> ChooseEffect(const HostDataVect* parms) {
    Result<FourCC> type = GetImageTypeParameter(parms, 0);
    if (!type)
        return type.status();
    VELL_RETURN_IF_ERROR(CheckPreviewImages(parms));
    const images::EffectChoice choice = images::ChooseVideoEffect(*type);
    switch (choice.outcome) {
    case images::EffectChoice::kChosen:
        return choice.description;
    case images::EffectChoice::kCancelled:
        return ResultAnswer<std::string>::FailureWithCode0("Cancel");
    case images::EffectChoice::kNothingOffered:
        break;
    }
    return Status(err::kFrameworkMalfunction, "Some inexplicable QT malfunction");
}

} // namespace

ResultAnswer<std::string> Vell_EffectDialog(const HostDataVect* parms) {
    BringAgentToFront();
    ResultAnswer<std::string> effect = ChooseEffect(parms);
    RestoreFrontApplication();
    return effect;
}

} // namespace vell::bodies::work
