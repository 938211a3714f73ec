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
    std::optional<bodies::OpenedImage> second;
    if (image2 && !image2->IsEmpty()) {
        Result<bodies::OpenedImage> opened = bodies::OpenImageParameter(image2->get());
        if (!opened)
            return opened.status();
        second.emplace(std::move(*opened));
    }
    Result<bodies::OpenedImage> first = bodies::OpenImageParameter(image.get());
    if (!first)
        return first.status();
    return bodies::AnswerStreams(result, images::ApplyEffectToImages(description, first->importer,
                                                                    second ? &second->importer : nullptr,
                                                                    bodies::CurrentPreviewSettings()));
}

} // namespace vell::bodies::work
