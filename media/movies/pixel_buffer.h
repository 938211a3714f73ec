// A small drawing surface of 4-byte pixels (red, green, blue, alpha) with a pen, on which the waveform
// drawing plots lines and filled rectangles before the pixels go to the image encoder. Rows are
// RowBytes() apart: 4 bytes per pixel, padded to a multiple of 16; the first pixel sits on a 4096-byte
// boundary. Every drawn pixel has alpha 0.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <memory>

namespace vell::movies {

class IPixelBuffer {
public:
    virtual ~IPixelBuffer() = default;

    virtual uint8_t* BaseAddress() = 0;
    virtual uint32_t RowBytes() const = 0;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    // Each value is stored in one byte; the pen's alpha is always 0.
    virtual void SetPenColor(uint32_t red, uint32_t green, uint32_t blue) = 0;
    virtual void GetPenColor(uint8_t& red, uint8_t& green, uint8_t& blue) const = 0;
    // Fills the rectangle, both corners included; nothing when a coordinate lies outside the surface
    // (coordinates compare as unsigned numbers, so negative ones draw nothing).
    virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    // Plots the line from the pen position to (x, y), both ends included; the pen does not move.
    virtual void LineTo(int32_t x, int32_t y) = 0;
    // Sets one pixel to the pen colour; nothing outside the surface.
    virtual void Plot(int32_t x, int32_t y) = 0;
    // Allocates the surface and paints it white; the pen becomes black at (0, 0). -50 for a surface
    // larger than kMaxPixelBufferBytes, -108 when memory runs out.
    virtual Status Init(uint32_t width, uint32_t height) = 0;
};

// The largest surface (row bytes times height) a buffer accepts.
inline constexpr uint64_t kMaxPixelBufferBytes = uint64_t{1} << 30;

// The row bytes of a surface of that width: 4 bytes per pixel, padded to a multiple of 16.
uint64_t PixelBufferRowBytes(uint32_t width);

// out := a new initialised buffer. -50 without an out argument; otherwise out is reset first and the
// status of Init is answered (the buffer is released when Init fails).
Status CreatePixelBuffer(uint32_t width, uint32_t height, std::unique_ptr<IPixelBuffer>* out);

} // namespace vell::movies
