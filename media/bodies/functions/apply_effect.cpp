// Vell_EffectApply ( container ; effectDescription {; container2} ): the effect of the description rendered
// on the image (and the second image, for an effect of two), as the plug-in's own image stream at the
// first image's size.
#include "base/error_codes.h"
#include "core/handlers/parameters.h"
#include "files/handler_support.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_operations.h"

#include <optional>

namespace vell::bodies {

int16_t Vell_EffectApply(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    ClearContainerResult(result);
    const uint32_t count = ParameterCount(parms);
    if (count < 2)
        return media::FailWith(result, Status(err::kParameterCount, "Requires either 2 or 3 parameters"));
    const std::string description = DataToCString(ParameterAt(parms, 1).get());
    std::optional<media::OpenedImage> second;
    if (count >= 3 && !ParameterAt(parms, 2).IsEmpty()) {
        Result<media::OpenedImage> opened = media::OpenImageParameter(ParameterAt(parms, 2).get());
        if (!opened)
            return media::FailWith(result, opened.status());
        second.emplace(std::move(*opened));
    }
    Result<media::OpenedImage> first = media::OpenImageParameter(ParameterAt(parms, 0).get());
    if (!first)
        return media::FailWith(result, first.status());
    return media::FinishWithStreams(result,
                                    images::ApplyEffectToImages(description, first->importer,
                                                                second ? &second->importer : nullptr,
                                                                media::CurrentPreviewSettings()),
                                    "Vell_EffectApply");
}

} // namespace vell::bodies
