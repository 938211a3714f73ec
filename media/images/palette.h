// Colour palettes for indexed output (GIF, and BMP, PNG and TIFF at depths 1 to 8): the image's own
// colours when there are few enough, else a median-cut palette over a 5-5-5 histogram, each pixel mapped
// to its nearest palette colour.
#pragma once

#include "media/images/image.h"

#include <vector>

namespace vell::images {

struct IndexedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> palette;    // at most the asked number of colours, opaque
    std::vector<uint8_t> indices; // width × height, row after row
    // The palette index of fully transparent pixels when transparency was kept; -1 otherwise.
    int transparentIndex = -1;
};

// Quantizes to at most maxColors (2 to 256) colours. With keepTransparency, pixels with alpha below 128
// share one palette entry of their own (so maxColors - 1 remain for the others); otherwise pixels with
// alpha are first composited on white.
Result<IndexedImage> Quantize(const Image& image, uint32_t maxColors, bool keepTransparency = false);

// The luminance of a colour (ITU-R BT.601 weights), 0 to 255.
inline uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

} // namespace vell::images
