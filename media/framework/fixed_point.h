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

// value (in units of `from`) in units of `to`, rounded toward zero; saturates at the int64 limits.
constexpr TimeValue Rescale(TimeValue value, int64_t from, int64_t to) {
    if (from <= 0)
        return 0;
    const __int128 product = static_cast<__int128>(value) * to / from;
    if (product > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (product < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return static_cast<TimeValue>(product);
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
