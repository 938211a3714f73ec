#include "media/movies/waveform_picture.h"

#include "base/byte_order.h"

namespace vell::movies {

Result<WaveformPicture> ExportPixelBufferAsJpeg(IPixelBuffer* pixels) {
    if (!pixels)
        return Status(err::kParamError);
    Result<std::vector<uint8_t>> jpeg =
        EncodePixelsAsJpeg(pixels->BaseAddress(), pixels->RowBytes(), pixels->Width(), pixels->Height());
    if (!jpeg)
        return jpeg.status();
    WaveformPicture picture;
    picture.jpeg = std::move(*jpeg);
    StoreBigEndian(picture.size.data(), uint16_t(pixels->Width()));
    StoreBigEndian(picture.size.data() + 2, uint16_t(pixels->Height()));
    return picture;
}

// The image library's JPEG codec takes the picture here once it is part of the tree.
Result<std::vector<uint8_t>> EncodePixelsAsJpeg(const uint8_t*, size_t, uint32_t, uint32_t) {
    return Status(err::kNotImplemented, "The JPEG encoder is not available.");
}

} // namespace vell::movies
