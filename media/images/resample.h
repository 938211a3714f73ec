// Separable resampling of a rectangle of an image: a 3-lobe Lanczos filter where an axis shrinks, the
// Mitchell-Netravali cubic where it grows. Rows are read once, in order, so a decoder can stream them;
// filtered rows wait in a ring of the few the vertical filter needs. Colours are filtered premultiplied
// by alpha when the image has alpha.
#pragma once

#include "media/images/image.h"
#include "media/images/image_transform.h"

namespace vell::images {

// Where the output pixels of one axis fall in the source: output pixel i's centre is the source point
// offset + (i + 0.5) · step (pixel centres sit at .5). A negative step mirrors the axis.
struct AxisMap {
    double step;
    double offset;
};

// Resamples the region of the image (rows of the whole image, top first) to outWidth × outHeight. An
// output pixel only partly over the region is blended with white by how much of it lies over the region.
Result<Image> Resample(RowSource& image, const PixelRect& region, uint32_t outWidth, uint32_t outHeight,
                       AxisMap x, AxisMap y);

} // namespace vell::images
