// The drawn waveform as the streams of the result container: the picture as a JPEG file (quality 1023
// of 1024) and the "SIZE" stream, the width and the height as 16-bit big-endian numbers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/status.h"
#include "media/movies/pixel_buffer.h"

namespace vell::movies {

struct WaveformPicture {
    std::vector<uint8_t> jpeg;
    std::array<uint8_t, 4> size{};
};

// -50 without a buffer; the encoder's failures.
Result<WaveformPicture> ExportPixelBufferAsJpeg(IPixelBuffer* pixels);

// The JPEG encoder the picture goes through: rows rowBytes apart of 4-byte pixels (red, green, blue and
// an alpha byte that is not used).
Result<std::vector<uint8_t>> EncodePixelsAsJpeg(const uint8_t* pixels, size_t rowBytes, uint32_t width,
                                                uint32_t height);

} // namespace vell::movies
