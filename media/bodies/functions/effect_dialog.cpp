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
Status CheckPreviewImages(const std::optional<host::ConstDataRef>& preview1,
                          const std::optional<host::ConstDataRef>& preview2) {
    // Each preview that is given and not empty must open as an image; the first one that fails
    // ends the check with its status, and absent or empty previews are skipped.
    for (const std::optional<host::ConstDataRef>& given : {preview1, preview2}) {
        if (!given || given->IsEmpty())
            continue;
        Result<bodies::OpenedImage> preview = bodies::OpenImageParameter(given->get());
        if (!preview)
            return preview.status();
    }
    return Status::Ok();
}

ResultAnswer<std::string> ChooseEffect(FourCC type, const std::optional<host::ConstDataRef>& preview1,
                                       const std::optional<host::ConstDataRef>& preview2) {
    // The previews are checked before the dialog is shown, so a preview that cannot open answers
    // its error and no choice is offered.
    VELL_RETURN_IF_ERROR(CheckPreviewImages(preview1, preview2));
    const images::EffectChoice choice = images::ChooseVideoEffect(type);
    switch (choice.outcome) {
    case images::EffectChoice::kChosen:
        return choice.description;
    case images::EffectChoice::kCancelled:
        // Cancelling is answered as a failure carrying code 0 and the text "Cancel", not as an
        // error code.
        return ResultAnswer<std::string>::FailureWithCode0("Cancel");
    case images::EffectChoice::kNothingOffered:
        break;
    }
    // Reached only when the dialog offered no effect, since the chosen and cancelled outcomes both
    // return above.
    return Status(err::kFrameworkMalfunction, "Some inexplicable QT malfunction");
}

} // namespace

ResultAnswer<std::string> Vell_EffectDialog(FourCC type, std::optional<host::ConstDataRef> preview1,
                                            std::optional<host::ConstDataRef> preview2) {
    BringAgentToFront();
    // The choice is kept until the front application is restored, so the restore runs on every
    // outcome, errors included.
    ResultAnswer<std::string> effect = ChooseEffect(type, preview1, preview2);
    RestoreFrontApplication();
    return effect;
}

} // namespace vell::bodies::work
