/*
 * Converts between doubles and the 10-byte big-endian extended format: a sign bit, a 15-bit
 * exponent biased by 16383, and a 64-bit mantissa with an explicit leading bit. Zero, infinities
 * and NaNs all read or write as zero.
 */
#include "media/framework/extended_float.h"

#include <cmath>

#include "base/byte_order.h"

namespace vell::media {

double ReadExtended80(const uint8_t* bytes) {
    const int sign = bytes[0] & 0x80 ? -1 : 1;
    const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
    const uint64_t mantissa = LoadBE64(bytes + 2);
    if (exponent == 0 && mantissa == 0)
        return 0;
    if (exponent == 0x7FFF)
        return 0; // infinities and NaNs are no rate
    // Example: 44100 is stored with exponent 16398 and mantissa 0xAC44 << 48, so 0xAC44 × 2^48 ×
    // 2^(16398 − 16383 − 63) = 44100.
    return sign * std::ldexp(double(mantissa), exponent - 16383 - 63);
}

void WriteExtended80(uint8_t* bytes, double value) {
    for (int i = 0; i < 10; ++i)
        bytes[i] = 0;
    if (!(value != 0) || !std::isfinite(value))
        return;
    int sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    int exponent = 0;
    const double fraction =
        std::frexp(value, &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    // Scaling frexp's fraction in [0.5, 1) by 2^64 sets the mantissa's top bit. That is why the
    // stored exponent is one less than frexp's.
    const auto mantissa = uint64_t(std::ldexp(fraction, 64));
    StoreBigEndian<uint16_t>(bytes, uint16_t(sign | (exponent - 1 + 16383)));
    StoreBigEndian<uint64_t>(bytes + 2, mantissa);
}

} // namespace vell::media
