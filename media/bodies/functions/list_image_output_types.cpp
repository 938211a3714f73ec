// Vell_ListImageOutputTypes: a line "type|ext|description" per format images can be converted to.
#include "media/bodies/boundary_bodies.h"
#include "media/images/image_formats.h"

#include <string>

namespace vell::bodies::work {

ResultAnswer<std::string> Vell_ListImageOutputTypes() {
    return std::string(images::ImageOutputTypesText());
}

} // namespace vell::bodies::work
