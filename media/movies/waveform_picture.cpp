/*
 * Turns a drawn pixel buffer into the JPEG bytes and the 4-byte SIZE stream.
 * ExportPixelBufferAsJpeg hands the buffer's memory and geometry to EncodePixelsAsJpeg, which
 * looks up the registered JPEG exporter and encodes the surface's rows at maximum quality.
 */
#include "media/movies/waveform_picture.h"

#include <memory>

#include "base/byte_order.h"
#include "media/images/image_formats.h"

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
    // Only the low 16 bits of each side are stored; sides up to 65500 fit. A width of 300 becomes
    // 0x01 0x2C.
    StoreBigEndian(picture.size.data(), uint16_t(pixels->Width()));
    StoreBigEndian(picture.size.data() + 2, uint16_t(pixels->Height()));
    return picture;
}

Result<std::vector<uint8_t>> EncodePixelsAsJpeg(const uint8_t* pixels, size_t rowBytes, uint32_t width,
                                                uint32_t height) {
    const images::ImageFormat* jpeg = images::FindExporter(FourCC("JPEG"));
    // Answers kNotImplemented when no exporter is registered or it cannot encode.
    if (!jpeg || !jpeg->codec->encode)
        return Status(err::kNotImplemented);
    std::unique_ptr<images::RowSource> rows = images::RowsOfSurface(pixels, rowBytes, width, height);
    images::EncodeOptions options;
    options.quality = images::kMaxQuality;
    return jpeg->codec->encode(*rows, options);
}

} // namespace vell::movies
