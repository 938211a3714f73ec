#include "media/framework/fixed_point.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vell::media {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();

// The multiply-divide without a 128-bit type gives what the compiler's 128-bit arithmetic gives: products
// below and beyond 64 bits, quotients at and past the 64-bit limit, divisors with the high bit set, and
// a zero divisor.
TEST(FixedPoint, MultiplyDivideMatchesWideArithmetic) {
    struct Case {
        uint64_t a, b, divisor;
    };
    const Case cases[] = {
        {0, 0, 1},
        {7, 3, 2},
        {1ull << 32, 1ull << 32, 3},
        {kAll, kAll, kAll},
        {kAll, kAll, kAll - 1},
        {kAll, 2, 2},
        {kAll, 2, 1},
        {0x123456789ABCDEFull, 0xFEDCBA987654321ull, 0x8000000000000001ull},
        {0xFFFFFFFF00000001ull, 0x00000000FFFFFFFFull, 0xFFFFFFFFull},
        {6000000000ull * 90000, 600, 1},
        {uint64_t(kMax), 48000, 44100},
        {1ull << 63, 1ull << 63, 1ull << 63},
        {5, 7, 0},
    };
    for (const Case& c : cases) {
        const unsigned __int128 wide =
            c.divisor == 0 ? 0 : static_cast<unsigned __int128>(c.a) * c.b / c.divisor;
        const uint64_t expected = wide > kAll ? kAll : uint64_t(wide);
        EXPECT_EQ(MultiplyDivide(c.a, c.b, c.divisor), expected) << c.a << " * " << c.b << " / " << c.divisor;
    }
}

// Rescaling rounds toward zero on both sides of zero and saturates at both int64 limits, the most
// negative value included; a scale of zero or below gives 0.
TEST(FixedPoint, RescaleRoundsTowardZeroAndSaturates) {
    struct Case {
        int64_t value, from, to, expected;
    };
    const Case cases[] = {
        {7, 2, 1, 3},
        {-7, 2, 1, -3},
        {7, 2, -1, -3},
        {-7, 2, -1, 3},
        {44100, 44100, 600, 600},
        {kMax, 1, 2, kMax},
        {kMin, 1, 2, kMin},
        {kMin, 1, 1, kMin},
        {kMin, 1, -1, kMax},
        {kMax, 1, -1, -kMax},
        {kMin, 3, 3, kMin},
        {kMax, 90000, 90000, kMax},
        {-(int64_t(1) << 62), 1, 2, kMin},
        {5, 0, 10, 0},
        {5, -3, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rescale(c.value, c.from, c.to), c.expected) << c.value << " " << c.from << " " << c.to;
    static_assert(Rescale(3, 2, 44100) == 66150);
    static_assert(FixedSecondsToTime(kFixedOne + kFixedOne / 2, 600) == 900);
}

} // namespace
} // namespace vell::media
