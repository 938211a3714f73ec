// Fixed-point numbers and time arithmetic of the movie model. Times are 64-bit counts of units of a
// time scale (units per second); converting between scales rounds toward zero through a 128-bit product,
// so no product overflows. 16.16 numbers (rates, seconds) saturate at their limits.
#pragma once

#include <cstdint>
#include <limits>

namespace vell::media {

using TimeValue = int64_t;
using TimeScale = int32_t;

inline constexpr int32_t kFixedOne = 0x10000;
inline constexpr int32_t kFixedMax = 0x7FFFFFFF;

// a * b / divisor of unsigned 64-bit numbers through their 128-bit product, rounded toward zero and
// saturated at UINT64_MAX; a divisor of 0 gives 0. Written without a 128-bit type, which 32-bit targets
// lack; a product that fits 64 bits takes one division.
constexpr uint64_t MultiplyDivide(uint64_t a, uint64_t b, uint64_t divisor) {
    if (divisor == 0)
        return 0;
    constexpr uint64_t kLow = 0xFFFFFFFF;
    const uint64_t ll = (a & kLow) * (b & kLow), lh = (a & kLow) * (b >> 32);
    const uint64_t hl = (a >> 32) * (b & kLow), hh = (a >> 32) * (b >> 32);
    const uint64_t middle = (ll >> 32) + (lh & kLow) + (hl & kLow);
    const uint64_t low = (middle << 32) | (ll & kLow);
    uint64_t high = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
    if (high == 0)
        return low / divisor;
    if (high >= divisor)
        return std::numeric_limits<uint64_t>::max();
    // Long division of high:low, one bit at a time; the remainder stays below the divisor.
    uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (high >> 63) != 0;
        high = (high << 1) | ((low >> bit) & 1);
        quotient <<= 1;
        if (carry || high >= divisor) {
            high -= divisor;
            quotient |= 1;
        }
    }
    return quotient;
}

// value (in units of `from`) in units of `to`, rounded toward zero; saturates at the int64 limits.
constexpr TimeValue Rescale(TimeValue value, int64_t from, int64_t to) {
    if (from <= 0)
        return 0;
    const auto magnitude = [](int64_t n) { return n < 0 ? 0 - uint64_t(n) : uint64_t(n); };
    const uint64_t quotient = MultiplyDivide(magnitude(value), magnitude(to), uint64_t(from));
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    if ((value < 0) != (to < 0))
        return quotient > kMax ? std::numeric_limits<int64_t>::min() : -TimeValue(quotient);
    return quotient > kMax ? std::numeric_limits<int64_t>::max() : TimeValue(quotient);
}

// A 16.16 number of a double, truncated toward zero and saturated at 0x7FFFFFFF (and its negative).
constexpr int32_t ToFixed(double value) {
    const double scaled = value * kFixedOne;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= kFixedMax)
        return kFixedMax;
    if (scaled <= -double(kFixedMax))
        return -kFixedMax;
    return static_cast<int32_t>(scaled);
}

constexpr double FromFixed(int32_t fixed) {
    return double(fixed) / kFixedOne;
}

// 16.16 seconds in units of a time scale, rounded toward zero.
constexpr TimeValue FixedSecondsToTime(int32_t fixedSeconds, TimeScale scale) {
    return Rescale(fixedSeconds, kFixedOne, scale);
}

// A time in 16.16 seconds, saturated at 0x7FFFFFFF.
constexpr int32_t TimeToFixedSeconds(TimeValue value, TimeScale scale) {
    const TimeValue fixed = Rescale(value, scale, kFixedOne);
    if (fixed > kFixedMax)
        return kFixedMax;
    if (fixed < -kFixedMax)
        return -kFixedMax;
    return static_cast<int32_t>(fixed);
}

} // namespace vell::media
