/*
 * Tests the pixel buffer only through its interface: creation and its size limits, the white start
 * with alpha 0, rectangle filling with its coordinate rules, and lines. The helpers read pixel
 * bytes straight from BaseAddress using RowBytes, so the tests check the memory layout itself.
 * DrawnPoints counts a pixel as drawn when its red byte is not 0xFF, so the pens used here have a
 * red other than 0xFF.
 */
#include "media/movies/pixel_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>

namespace vell::movies {
namespace {

using Points = std::set<std::pair<uint32_t, uint32_t>>;

// Uses EXPECT rather than ASSERT, so a failed creation still returns (an empty pointer); tests
// that need the buffer ASSERT on it themselves.
std::unique_ptr<IPixelBuffer> MakeBuffer(uint32_t width, uint32_t height) {
    std::unique_ptr<IPixelBuffer> buffer;
    EXPECT_EQ(CreatePixelBuffer(width, height, &buffer).code(), 0);
    return buffer;
}

const uint8_t* PixelAt(IPixelBuffer& buffer, uint32_t x, uint32_t y) {
    // Row y starts y * RowBytes in, then 4 bytes per pixel: (2, 1) of a 3-wide buffer lies at 16 +
    // 8 = 24.
    return buffer.BaseAddress() + y * buffer.RowBytes() + 4 * x;
}

// The pixels that are not white.
Points DrawnPoints(IPixelBuffer& buffer) {
    Points points;
    for (uint32_t y = 0; y < buffer.Height(); ++y)
        for (uint32_t x = 0; x < buffer.Width(); ++x)
            if (PixelAt(buffer, x, y)[0] != 0xFF)
                points.insert({x, y});
    return points;
}

TEST(PixelBuffer, InitPaintsEveryPixelWhiteWithAlphaZeroOnPaddedRows) {
    auto buffer = MakeBuffer(3, 2);
    ASSERT_TRUE(buffer);
    // Three pixels take 12 bytes, padded up to 16.
    EXPECT_EQ(buffer->RowBytes(), 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->BaseAddress()) % 4096, 0u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            const uint8_t* p = PixelAt(*buffer, x, y);
            EXPECT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}),
                      (std::array<uint8_t, 4>{255, 255, 255, 0}));
        }
    uint8_t r = 1, g = 1, b = 1;
    buffer->GetPenColor(r, g, b);
    // The bytes start at 1, so a sum of 0 shows GetPenColor wrote a black pen into all three.
    EXPECT_EQ(r + g + b, 0);
}

TEST(PixelBuffer, RowBytesArePaddedToSixteen) {
    EXPECT_EQ(PixelBufferRowBytes(1), 16u);
    EXPECT_EQ(PixelBufferRowBytes(4), 16u);
    EXPECT_EQ(PixelBufferRowBytes(5), 32u);
    // 0xFFFFFFFF * 4 = 0x3FFFFFFFC, rounded up to a multiple of 16 gives 0x400000000, which needs
    // the 64-bit result.
    EXPECT_EQ(PixelBufferRowBytes(0xFFFFFFFFu), 0x400000000ull); // no 32-bit wrap
}

TEST(PixelBuffer, SizesTooLargeAreRefusedWithoutOverflow) {
    std::unique_ptr<IPixelBuffer> buffer;
    // 0x40000000 pixels wide wraps to 0 row bytes in 32 bits.
    EXPECT_EQ(CreatePixelBuffer(0x40000000u, 2, &buffer).code(), -50);
    // The out pointer stays empty after a refusal.
    EXPECT_FALSE(buffer);
    // 65536 pixels make 262144 row bytes, times 65536 rows is 2^34 bytes, over the 2^30 limit.
    EXPECT_EQ(CreatePixelBuffer(65536, 65536, &buffer).code(), -50);
    EXPECT_EQ(CreatePixelBuffer(1, 1, nullptr).code(), -50);
}

// On a 0 by 0 surface every coordinate lies outside, so these calls must return without touching
// memory; the test passes if nothing crashes.
TEST(PixelBuffer, AnEmptySurfaceDrawsNothing) {
    auto buffer = MakeBuffer(0, 0);
    ASSERT_TRUE(buffer);
    buffer->FillRect(0, 0, 0, 0);
    buffer->LineTo(5, 5);
    buffer->Plot(0, 0);
}

TEST(PixelBuffer, FillRectTakesCornersInAnyOrderAndRefusesOutsideCoordinates) {
    auto buffer = MakeBuffer(3, 2);
    // 0x105 keeps only its low byte, 0x05.
    buffer->SetPenColor(0x105, 0x10, 0x20); // one byte each
    // Reversed corners (2, 1) and (0, 0) still fill all 6 pixels of the 3 by 2 surface.
    buffer->FillRect(2, 1, 0, 0);
    EXPECT_EQ(DrawnPoints(*buffer).size(), 6u);
    EXPECT_EQ(PixelAt(*buffer, 2, 1)[0], 0x05);
    EXPECT_EQ(PixelAt(*buffer, 2, 1)[1], 0x10);
    EXPECT_EQ(PixelAt(*buffer, 0, 0)[2], 0x20);
    EXPECT_EQ(PixelAt(*buffer, 1, 1)[3], 0);

    auto other = MakeBuffer(3, 2);
    other->FillRect(0, 0, 3, 1);  // right = width
    other->FillRect(-1, 0, 1, 1); // negative
    other->FillRect(0, 0, 1, 2);  // bottom = height
    EXPECT_TRUE(DrawnPoints(*other).empty());
    other->FillRect(1, 1, 1, 1);
    EXPECT_EQ(DrawnPoints(*other), (Points{{1, 1}}));
}

// For (0,0) to (3,1) the exact y is 1/3 at x = 1, which rounds to 0, and 2/3 at x = 2, which
// rounds to 1; hence the points listed. The cases also cover reversed and steep lines, a single
// point and a line that starts off the surface.
TEST(PixelBuffer, LinesFollowBresenham) {
    struct Case {
        int32_t x0, y0, x1, y1;
        Points expected;
    } cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {2, 2, 2, 2, {{2, 2}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {-2, 0, 1, 0, {{0, 0}, {1, 0}}}, // points outside are skipped
    };
    for (const Case& c : cases) {
        auto buffer = MakeBuffer(4, 4);
        buffer->MoveTo(c.x0, c.y0);
        buffer->LineTo(c.x1, c.y1);
        EXPECT_EQ(DrawnPoints(*buffer), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

// The second line starts from (0, 0), not (3, 0), because the pen stays put, so the drawing is an
// L rather than a diagonal.
TEST(PixelBuffer, LineToLeavesThePenWhereItWas) {
    auto buffer = MakeBuffer(4, 4);
    buffer->MoveTo(0, 0);
    buffer->LineTo(3, 0);
    buffer->LineTo(0, 3);
    EXPECT_EQ(DrawnPoints(*buffer), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

// The line climbs to row 1 only near x = 1e9, far off the surface, so only row 0 shows pixels.
TEST(PixelBuffer, AVeryLongLineEndsOnceItLeavesTheSurface) {
    auto buffer = MakeBuffer(4, 4);
    buffer->MoveTo(0, 0);
    buffer->LineTo(2000000000, 1);
    EXPECT_EQ(DrawnPoints(*buffer), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
}

} // namespace
} // namespace vell::movies
