// Vell_GetImageInfo ( container ): the ten-row report of an image.
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_information.h"

namespace vell::bodies::work {

ResultAnswer<std::string> Vell_GetImageInfo(bodies::OpenedImage& image) {
    return images::ImageInformationText(image.importer);
}

} // namespace vell::bodies::work
