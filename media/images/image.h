// Images in memory and the bounds on images read from outside.
//
// Pixels are 8-bit RGBA: red, green, blue and alpha in that byte order, alpha not premultiplied, rows
// 4 × width bytes apart with no padding. Decoders, transforms and encoders hand pixels on one row at a
// time through a RowSource, so that a conversion need not hold the whole image when its codecs stream.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vell::images {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// The largest image taken from a file, a container or a web address: each side at most kMaxImageSide
// pixels and at most kMaxImagePixels pixels in all. Larger images are refused with -108.
inline constexpr uint32_t kMaxImageSide = 65535;
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;
// Encoded image data above this size is not read (files, downloads, container streams): -108.
inline constexpr uint64_t kMaxImageDataBytes = uint64_t{1} << 30;
// The most pixel memory a transform or an effect holds as whole images at once. Beyond it the work goes
// a band of rows at a time where it can, and is refused with -108 where it cannot, so that a 32-bit
// agent (2 GB of address space) holds the call beside the data it answers.
inline constexpr uint64_t kMaxHeldImageBytes = uint64_t{512} << 20;

// The bytes of whole images of those sizes (4 a pixel), in 64 bits.
inline constexpr uint64_t ImageBytes(uint64_t width, uint64_t height) {
    return width * height * 4;
}
// -108 "The image is too large." when the whole images would take more than kMaxHeldImageBytes.
Status CheckHeldImageBytes(uint64_t bytes);

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
inline constexpr Rgba kWhite{255, 255, 255, 255};

// Ok for a size within the bounds; -50 when a side is 0; -108 beyond the bounds.
Status CheckImageSize(uint64_t width, uint64_t height);

class Image {
public:
    Image() = default;
    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // An image of that size whose pixels are not yet set; the errors of CheckImageSize, or -108 when
    // memory runs out.
    static Result<Image> Create(uint32_t width, uint32_t height, bool hasAlpha = false);
    static Result<Image> Filled(uint32_t width, uint32_t height, Rgba color);
    Result<Image> Clone() const;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    size_t RowBytes() const { return size_t{width_} * 4; }
    uint8_t* Pixels() { return pixels_.get(); }
    const uint8_t* Pixels() const { return pixels_.get(); }
    uint8_t* Row(uint32_t y) { return pixels_.get() + y * RowBytes(); }
    const uint8_t* Row(uint32_t y) const { return pixels_.get() + y * RowBytes(); }
    Rgba At(uint32_t x, uint32_t y) const;

    // Whether some pixel may be less than opaque; encoders without alpha composite such images on white.
    bool HasAlpha() const { return hasAlpha_; }
    void SetHasAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha; }

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool hasAlpha_ = false;
    std::unique_ptr<uint8_t[]> pixels_;
};

// Rows of an image, top to bottom, one at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    bool HasAlpha() const { return hasAlpha_; }
    // Writes the next row (Width() pixels) into row. After an error the source is spent.
    virtual Status ReadRow(uint8_t* row) = 0;
    // Every remaining row as one image; a source that holds its image whole hands it over.
    virtual Result<Image> TakeImage();

    // What went wrong while rows were still drawn: -39 when the data ended before the last row, the
    // rows after it drawn as the decoder fills them. Ok while nothing did.
    const Status& Warning() const { return warning_; }
    void NoteWarning(const Status& warning) {
        if (warning_.ok())
            warning_ = warning;
    }

protected:
    RowSource(uint32_t width, uint32_t height, bool hasAlpha)
        : width_(width), height_(height), hasAlpha_(hasAlpha) {}

private:
    uint32_t width_;
    uint32_t height_;
    bool hasAlpha_;
    Status warning_;
};

// The rows of an image the source owns.
std::unique_ptr<RowSource> RowsOf(Image image);
// The rows of an image the source owns, the memory of each row given back to the system once it is read,
// so that what the rows are turned into need not be held beside the whole image.
std::unique_ptr<RowSource> RowsConsuming(Image image);
// The rows of an image that outlives the source.
std::unique_ptr<RowSource> RowsOfBorrowed(const Image& image);

// The rows of a drawing surface owned elsewhere (the pixel buffer): rows rowBytes apart, 4 bytes a pixel
// in the order red, green, blue, alpha, the alpha byte not used (the pixels count as opaque). The
// surface must outlive the source.
std::unique_ptr<RowSource> RowsOfSurface(const uint8_t* pixels, size_t rowBytes, uint32_t width,
                                         uint32_t height);

// Every remaining row of the source as one image (RowSource::TakeImage).
Result<Image> ReadImage(RowSource& rows);

// Composites a row of pixels with alpha onto white, leaving every pixel opaque.
void FlattenRowOnWhite(uint8_t* row, uint32_t width);

} // namespace vell::images
