/*
 * Creates RGBA images within the size bounds and serves their rows through RowSource. ImageRows
 * hands out an owned or borrowed Image, optionally giving the memory of read rows back;
 * SurfaceRows reads an outside buffer as opaque. The base TakeImage assembles an image from
 * ReadRow calls, and ReadImage forwards to it.
 */
#include "media/images/image.h"

#include "base/large_buffer.h"

#include <cstring>
#include <new>

namespace vell::images {
namespace {

Status TooLarge() {
    return Status(err::kMemoryFull, "The image is too large.");
}

} // namespace

Status CheckImageSize(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0)
        return Status(err::kParamError, "The image has no pixels.");
    // The product is formed only once both sides are at most kMaxImageSide, so in 64 bits it
    // cannot overflow.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
        return TooLarge();
    return Status::Ok();
}

Status CheckHeldImageBytes(uint64_t bytes) {
    if (bytes > kMaxHeldImageBytes)
        return TooLarge();
    return Status::Ok();
}

Result<Image> Image::Create(uint32_t width, uint32_t height, bool hasAlpha) {
    VELL_RETURN_IF_ERROR(CheckImageSize(width, height));
    Image image;
    // CheckImageSize caps this at 2^30 bytes, within even a 32-bit size_t; nothrow lets a failed
    // allocation answer -108.
    image.pixels_.reset(new (std::nothrow) uint8_t[size_t{width} * height * 4]);
    if (!image.pixels_)
        return Status(err::kMemoryFull);
    image.width_ = width;
    image.height_ = height;
    image.hasAlpha_ = hasAlpha;
    return image;
}

Result<Image> Image::Filled(uint32_t width, uint32_t height, Rgba color) {
    Result<Image> image = Create(width, height, color.a != 255);
    if (!image)
        return image;
    const uint8_t pixel[4] = {color.r, color.g, color.b, color.a};
    // Fills row 0 pixel by pixel, then copies it into each later row.
    uint8_t* row = image->Row(0);
    for (uint32_t x = 0; x < width; ++x)
        std::memcpy(row + 4 * size_t{x}, pixel, 4);
    for (uint32_t y = 1; y < height; ++y)
        std::memcpy(image->Row(y), row, image->RowBytes());
    return image;
}

Result<Image> Image::Clone() const {
    Result<Image> copy = Create(width_, height_, hasAlpha_);
    if (copy)
        std::memcpy(copy->Pixels(), Pixels(), RowBytes() * height_);
    return copy;
}

Rgba Image::At(uint32_t x, uint32_t y) const {
    const uint8_t* p = Row(y) + 4 * size_t{x};
    return {p[0], p[1], p[2], p[3]};
}

namespace {

// Rows of an Image, borrowed or held in owned_; next_ counts the rows already handed out.
class ImageRows final : public RowSource {
public:
    // Borrows the image.
    explicit ImageRows(const Image& image)
        : RowSource(image.Width(), image.Height(), image.HasAlpha()), image_(&image) {}
    // Owns the image; with `discardRead`, the memory of the rows read goes back to the system.
    ImageRows(Image&& image, bool discardRead)
        : RowSource(image.Width(), image.Height(), image.HasAlpha()), owned_(std::move(image)),
          image_(&owned_), discardRead_(discardRead) {}

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        std::memcpy(row, image_->Row(next_++), image_->RowBytes());
        if (discardRead_)
            DiscardRead();
        return Status::Ok();
    }

    // Only an owned image with no row yet read is handed over whole; otherwise the base class
    // builds a copy through ReadRow.
    Result<Image> TakeImage() override {
        if (next_ != 0 || image_ != &owned_)
            return RowSource::TakeImage();
        // Marks every row read, so later ReadRow calls answer end of file instead of touching the
        // moved-from image.
        next_ = Height();
        return std::move(owned_);
    }

private:
    // Gives back the rows read since the last time, a MiB at a time: what they are turned into grows
    // meanwhile, and is held beside them until they go.
    void DiscardRead() {
        constexpr size_t kAtOnce = size_t{1} << 20;
        // Width 1000 gives 4000-byte rows: pages go back once 263 rows (1,052,000 bytes) are read
        // since the last discard, and at the last row whatever remains.
        const size_t read = size_t{next_} * owned_.RowBytes();
        if (read - discarded_ < kAtOnce && next_ < Height())
            return;
        // discarded_ is the byte offset already passed to DiscardPages; each call covers only the
        // span after it.
        DiscardPages(owned_.Pixels() + discarded_, read - discarded_);
        discarded_ = read;
    }

    Image owned_;
    const Image* image_;
    uint32_t next_ = 0;
    bool discardRead_ = false;
    size_t discarded_ = 0;
};

// Reads an outside pixel buffer whose row stride may exceed width × 4, reporting no alpha.
class SurfaceRows final : public RowSource {
public:
    SurfaceRows(const uint8_t* pixels, size_t rowBytes, uint32_t width, uint32_t height)
        : RowSource(width, height, false), pixels_(pixels), rowBytes_(rowBytes) {}

    Status ReadRow(uint8_t* row) override {
        if (next_ >= Height())
            return Status(err::kEndOfFile);
        std::memcpy(row, pixels_ + next_++ * rowBytes_, size_t{Width()} * 4);
        // The surface's alpha byte is unused, so each pixel is made opaque.
        for (uint32_t x = 0; x < Width(); ++x)
            row[4 * size_t{x} + 3] = 255;
        return Status::Ok();
    }

private:
    const uint8_t* pixels_;
    size_t rowBytes_;
    uint32_t next_ = 0;
};

} // namespace

std::unique_ptr<RowSource> RowsOfSurface(const uint8_t* pixels, size_t rowBytes, uint32_t width,
                                         uint32_t height) {
    return std::make_unique<SurfaceRows>(pixels, rowBytes, width, height);
}

std::unique_ptr<RowSource> RowsOf(Image image) {
    return std::make_unique<ImageRows>(std::move(image), false);
}

std::unique_ptr<RowSource> RowsConsuming(Image image) {
    return std::make_unique<ImageRows>(std::move(image), true);
}

std::unique_ptr<RowSource> RowsOfBorrowed(const Image& image) {
    return std::make_unique<ImageRows>(image);
}

// Allocates the whole image and fills it row by row; the first failing ReadRow's status is
// answered and the partial image dropped.
Result<Image> RowSource::TakeImage() {
    Result<Image> image = Image::Create(Width(), Height(), HasAlpha());
    if (!image)
        return image;
    for (uint32_t y = 0; y < Height(); ++y)
        VELL_RETURN_IF_ERROR(ReadRow(image->Row(y)));
    return image;
}

Result<Image> ReadImage(RowSource& rows) {
    return rows.TakeImage();
}

void FlattenRowOnWhite(uint8_t* row, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, row += 4) {
        // Rounds c·a/255 + (255 − a) to nearest: colour 0 at alpha 128 gives (0 + 32385 + 127) /
        // 255 = 127; the sum stays below 65536.
        const uint32_t alpha = row[3], white = 255 * (255 - alpha);
        for (int c = 0; c < 3; ++c)
            row[c] = static_cast<uint8_t>((row[c] * alpha + white + 127) / 255);
        row[3] = 255;
    }
}

} // namespace vell::images
