// Vell_EffectApply ( container ; effectDescription {; container2} ): the effect of the description rendered
// on the image (and the second image, for an effect of two), as the plug-in's own image stream at the
// first image's size.
#include "core/handlers/parameters.h"
#include "files/handler_support.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_operations.h"

#include <optional>

namespace vell::bodies::work {

ResultAnswer<Filled> Vell_EffectApply(ContainerResult result, host::ConstDataRef image,
                                      host::ConstDataRef effect, std::optional<host::ConstDataRef> image2) {
    const std::string description = DataToCString(effect.get());
    std::optional<media::OpenedImage> second;
    if (image2 && !image2->IsEmpty()) {
        Result<media::OpenedImage> opened = media::OpenImageParameter(image2->get());
        if (!opened)
            return opened.status();
        second.emplace(std::move(*opened));
    }
    Result<media::OpenedImage> first = media::OpenImageParameter(image.get());
    if (!first)
        return first.status();
    return media::AnswerStreams(result, images::ApplyEffectToImages(description, first->importer,
                                                                    second ? &second->importer : nullptr,
                                                                    media::CurrentPreviewSettings()));
}

} // namespace vell::bodies::work
