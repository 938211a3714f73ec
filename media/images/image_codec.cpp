/*
 * Chooses an encoder's written depth from the options and its depth list.
 */
#include "media/images/image_codec.h"

#include <algorithm>

namespace vell::images {

int16_t ChooseDepth(std::span<const int16_t> depths, const EncodeOptions& options) {
    if (options.depth && std::find(depths.begin(), depths.end(), *options.depth) != depths.end())
        return static_cast<int16_t>(*options.depth);
    // An empty list answers 24, RGB.
    return depths.empty() ? 24 : depths.front();
}

} // namespace vell::images
