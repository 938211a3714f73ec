/*
 * Turns and mirrors stored pixels into the layout in which they are shown. SourceOf maps each
 * shown pixel back to the stored pixel it comes from. ApplyOrientation uses it to copy a whole
 * image, in 64-pixel square blocks spread over threads by bands of rows. OrientRows reads a row
 * source whole, applies the orientation, and hands the result back as rows that carry the source's
 * warning.
 */
#include "media/images/orientation.h"

#include "media/images/parallel.h"

#include <algorithm>
#include <cstring>

namespace vell::images {
namespace {

// Copies pixels in square blocks, so that reading down the stored columns stays within the cache.
constexpr uint32_t kBlock = 64;

// The stored pixel (row, column) that the shown pixel (x, y) shows.
struct Source {
    uint32_t row, column;
};

// Shown pixel (x, y) to stored pixel. For example, orientation 6 with a stored image 4 wide and 3
// high: shown (0, 0) reads stored row 2, column 0. The stored bottom-left pixel becomes the
// top-left, which is a quarter turn clockwise.
Source SourceOf(uint16_t orientation, uint32_t x, uint32_t y, uint32_t storedWidth, uint32_t storedHeight) {
    switch (orientation) {
    case 2:
        return {y, storedWidth - 1 - x};
    case 3:
        return {storedHeight - 1 - y, storedWidth - 1 - x};
    case 4:
        return {storedHeight - 1 - y, x};
    case 5:
        return {x, y};
    case 6:
        return {storedHeight - 1 - x, y};
    case 7:
        return {storedHeight - 1 - x, storedWidth - 1 - y};
    case 8:
        return {x, storedWidth - 1 - y};
    default:
        return {y, x};
    }
}

} // namespace

Result<Image> ApplyOrientation(Image stored, uint16_t orientation) {
    orientation = ValidOrientation(orientation);
    // Upright needs no copy: the image that was passed in is handed back as it is.
    if (orientation == kUpright)
        return stored;
    const uint32_t sw = stored.Width(), sh = stored.Height();
    const bool swaps = SwapsSides(orientation);
    // Orientations 5 to 8 swap the sides, and the alpha flag is carried over.
    Result<Image> shown = Image::Create(swaps ? sh : sw, swaps ? sw : sh, stored.HasAlpha());
    if (!shown)
        return shown;
    const uint32_t width = shown->Width(), height = shown->Height();
    // Each task gets a range of 64-row bands and writes only the shown rows in them, so no two
    // tasks write the same output row.
    ParallelRows((height + kBlock - 1) / kBlock, 1, [&](uint32_t from, uint32_t to) {
        for (uint32_t by = from * kBlock; by < std::min(height, to * kBlock); by += kBlock)
            for (uint32_t bx = 0; bx < width; bx += kBlock)
                for (uint32_t y = by; y < std::min(height, by + kBlock); ++y) {
                    uint8_t* out = shown->Row(y);
                    for (uint32_t x = bx; x < std::min(width, bx + kBlock); ++x) {
                        const Source s = SourceOf(orientation, x, y, sw, sh);
                        // Each pixel is 4 bytes, so columns are multiplied by 4 in size_t to keep
                        // wide images from overflowing.
                        std::memcpy(out + 4 * size_t{x}, stored.Row(s.row) + 4 * size_t{s.column}, 4);
                    }
                }
    });
    return shown;
}

Result<std::unique_ptr<RowSource>> OrientRows(std::unique_ptr<RowSource> stored, uint16_t orientation) {
    if (ValidOrientation(orientation) == kUpright)
        return stored;
    Result<Image> image = ReadImage(*stored);
    // The warning is taken before the source is released, and then set on the new rows so that a
    // decode warning survives the reorientation. Releasing the source first frees it before the
    // turned copy is allocated.
    const Status warning = stored->Warning();
    stored.reset();
    if (!image)
        return image.status();
    Result<Image> shown = ApplyOrientation(std::move(*image), orientation);
    if (!shown)
        return shown.status();
    std::unique_ptr<RowSource> rows = RowsOf(std::move(*shown));
    rows->NoteWarning(warning);
    return rows;
}

} // namespace vell::images
