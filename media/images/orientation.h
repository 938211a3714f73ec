// The orientation of stored pixels, as TIFF's Orientation tag and EXIF number it: where the stored
// image's first row and first column lie when it is shown. 1 is as stored; 2 mirrored left to right; 3
// turned half round; 4 mirrored top to bottom; 5 to 8 have the rows as columns (5 transposed, 6 turned a
// quarter clockwise, 7 transposed across the other diagonal, 8 turned a quarter anticlockwise). Images
// are decoded upright: the orientation is applied, and the result has none left to apply.
#pragma once

#include "media/images/image.h"

#include <cstdint>
#include <memory>

namespace vell::images {

inline constexpr uint16_t kUpright = 1;

// The orientation a stored value means: 1 to 8, anything else counts as 1.
constexpr uint16_t ValidOrientation(uint32_t value) {
    return value >= 1 && value <= 8 ? static_cast<uint16_t>(value) : kUpright;
}

// Whether the shown image's width is the stored image's height.
constexpr bool SwapsSides(uint16_t orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The stored image as it is shown.
Result<Image> ApplyOrientation(Image stored, uint16_t orientation);

// The rows of a stored image as it is shown; upright rows pass through, any other orientation reads
// the whole image first.
Result<std::unique_ptr<RowSource>> OrientRows(std::unique_ptr<RowSource> stored, uint16_t orientation);

} // namespace vell::images
