/*
 * Implements an in-memory drawing surface of four-byte pixels behind the IPixelBuffer interface.
 * CreatePixelBuffer builds a CPixelBuffer and runs Init, which sizes rows with
 * PixelBufferRowBytes, allocates a 4096-byte-aligned block, paints it white and leaves the pen
 * black. Drawing calls share the pen colour and the position set by MoveTo; FillRect, Plot and
 * LineTo write the pen's bytes through SetPixel and skip points off the surface.
 */
#include "media/movies/pixel_buffer.h"

#include "base/error_codes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vell::movies {
namespace {

// Init allocates this many bytes less one beyond the pixels and rounds the start up, so the pixels
// begin on a 4096-byte boundary.
constexpr uintptr_t kPixelAlignment = 4096;

class CPixelBuffer final : public IPixelBuffer {
public:
    uint8_t* BaseAddress() override { return pixels_; }
    uint32_t RowBytes() const override { return rowBytes_; }
    uint32_t Width() const override { return width_; }
    uint32_t Height() const override { return height_; }

    // Each channel keeps only its low eight bits, so 300 becomes 44; the fourth byte is always 0.
    void SetPenColor(uint32_t red, uint32_t green, uint32_t blue) override {
        pen_[0] = static_cast<uint8_t>(red);
        pen_[1] = static_cast<uint8_t>(green);
        pen_[2] = static_cast<uint8_t>(blue);
        pen_[3] = 0;
    }
    void GetPenColor(uint8_t& red, uint8_t& green, uint8_t& blue) const override {
        red = pen_[0];
        green = pen_[1];
        blue = pen_[2];
    }

    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        const auto l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
        const auto t = static_cast<uint32_t>(top), b = static_cast<uint32_t>(bottom);
        // Negative corners turn into huge unsigned values here, so a rectangle with any corner off
        // the surface draws nothing rather than being clipped.
        if (l >= width_ || r >= width_ || t >= height_ || b >= height_)
            return;
        // Corners are inclusive and may come in either order: (2, 1, 0, 3) fills columns 0 to 2 of
        // rows 1 to 3.
        for (uint32_t y = std::min(t, b); y <= std::max(t, b); ++y)
            for (uint32_t x = std::min(l, r); x <= std::max(l, r); ++x)
                SetPixel(x, y);
    }

    void MoveTo(int32_t x, int32_t y) override {
        // Stored unsigned, but LineTo casts back through int32_t, so a negative position survives
        // the round trip.
        penX_ = static_cast<uint32_t>(x);
        penY_ = static_cast<uint32_t>(y);
    }

    // Bresenham's line with an integer decision value; the axis with the larger difference drives.
    void LineTo(int32_t x1, int32_t y1) override {
        // 64 bits keep x1 - x and the doubled decision terms from overflowing for any int32_t
        // ends. From (0, 0) to (4, 2): major 4, minor 2, decision starts at 0, and the points are
        // (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
        int64_t x = static_cast<int32_t>(penX_), y = static_cast<int32_t>(penY_);
        const int64_t dx = std::abs(x1 - x), dy = std::abs(y1 - y);
        const int64_t stepX = x1 < x ? -1 : 1, stepY = y1 < y ? -1 : 1;
        const bool xDrives = dx >= dy;
        const int64_t major = xDrives ? dx : dy, minor = xDrives ? dy : dx;
        int64_t decision = 2 * minor - major;
        for (int64_t i = 0; i <= major; ++i) {
            PlotWide(x, y);
            // Only the driving coordinate is tested, after the current point is plotted, and only
            // past the far edge in its step direction, so a line entering from outside keeps going
            // until it reaches the surface.
            if (PastTheSurface(xDrives ? x : y, xDrives ? stepX : stepY, xDrives ? width_ : height_))
                break; // every later point lies outside as well
            if (decision < 0) {
                decision += 2 * minor;
            } else {
                decision += 2 * (minor - major);
                (xDrives ? y : x) += xDrives ? stepY : stepX;
            }
            (xDrives ? x : y) += xDrives ? stepX : stepY;
        }
    }

    void Plot(int32_t x, int32_t y) override {
        const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        // The unsigned cast makes a negative coordinate fail the bound test as well.
        if (ux < width_ && uy < height_)
            SetPixel(ux, uy);
    }

    Status Init(uint32_t width, uint32_t height) override {
        const uint64_t rowBytes = PixelBufferRowBytes(width);
        // Computed in 64 bits so a large width times height cannot wrap before the size test.
        const uint64_t bytes = rowBytes * height;
        if (bytes > kMaxPixelBufferBytes)
            return err::kParamError;
        std::unique_ptr<uint8_t[]> allocation(new (std::nothrow) uint8_t[bytes + kPixelAlignment - 1]);
        if (!allocation)
            return err::kMemoryFull;
        const auto address = reinterpret_cast<uintptr_t>(allocation.get());
        // Rounds up to the next multiple of 4096; an aligned address stays as it is, and the
        // offset is at most 4095, which the extra bytes cover.
        const uintptr_t aligned = (address + kPixelAlignment - 1) & ~(kPixelAlignment - 1);
        allocation_ = std::move(allocation);
        pixels_ = allocation_.get() + (aligned - address);
        width_ = width;
        height_ = height;
        rowBytes_ = static_cast<uint32_t>(rowBytes);
        SetPenColor(255, 255, 255);
        // With a zero width or height the far corner wraps to -1, and FillRect's bound test then
        // draws nothing.
        FillRect(0, 0, static_cast<int32_t>(width - 1), static_cast<int32_t>(height - 1));
        SetPenColor(0, 0, 0);
        return 0;
    }

private:
    void SetPixel(uint32_t x, uint32_t y) {
        // Each pixel is the pen's four bytes, red, green, blue, 0, at y rows of rowBytes_ plus 4
        // x.
        std::memcpy(pixels_ + static_cast<size_t>(y) * rowBytes_ + 4 * static_cast<size_t>(x), pen_, 4);
    }
    void PlotWide(int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            SetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
    static bool PastTheSurface(int64_t coordinate, int64_t step, uint32_t extent) {
        return step > 0 ? coordinate >= static_cast<int64_t>(extent) : coordinate < 0;
    }

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t penX_ = 0;
    uint32_t penY_ = 0;
    // Points inside allocation_, which owns the block; nullptr until Init succeeds.
    uint8_t* pixels_ = nullptr;
    std::unique_ptr<uint8_t[]> allocation_;
    uint32_t rowBytes_ = 0;
    uint8_t pen_[4] = {0, 0, 0, 0};
};

} // namespace

uint64_t PixelBufferRowBytes(uint32_t width) {
    // Four bytes a pixel, rounded up to a multiple of 16: width 5 needs 20 bytes and gets 32.
    return (4 * uint64_t{width} + 15) & ~uint64_t{15};
}

Status CreatePixelBuffer(uint32_t width, uint32_t height, std::unique_ptr<IPixelBuffer>* out) {
    if (!out)
        return err::kParamError;
    // Emptied first, so out holds nothing whenever a later step fails.
    out->reset();
    std::unique_ptr<IPixelBuffer> buffer(new (std::nothrow) CPixelBuffer);
    if (!buffer)
        return err::kMemoryFull;
    VELL_RETURN_IF_ERROR(buffer->Init(width, height));
    *out = std::move(buffer);
    return 0;
}

} // namespace vell::movies
