/*
 * Gives the storage of an uncompressed sound format's samples: the byte width, integer or float,
 * byte order and signedness. These come from the format code, with the sample size and the flags
 * used for the formats that need them. Compressed or unknown formats get an all-zero layout.
 */
#include "media/framework/sound_formats.h"

namespace vell::media {

PcmSampleLayout SampleLayoutOf(FourCC format, uint16_t sampleSize, uint32_t formatFlags) {
    const bool flaggedBig = (formatFlags & kFormatFlagIsBigEndian) != 0;
    if (format == kFormatRaw || format == kFormatNone || format.empty())
        return sampleSize > 8 ? PcmSampleLayout{uint16_t((sampleSize + 7) / 8), false, true, false}
                              : PcmSampleLayout{1, false, false, true};
    if (format == kFormatTwos)
        return {uint16_t(sampleSize > 8 ? (sampleSize + 7) / 8 : 1), false, true, false};
    if (format == kFormatSowt)
        return {uint16_t(sampleSize > 8 ? (sampleSize + 7) / 8 : 1), false, false, false};
    if (format == kFormatIn24)
        return {3, false, flaggedBig, false};
    if (format == kFormatIn32)
        return {4, false, flaggedBig, false};
    if (format == kFormatFl32)
        return {4, true, flaggedBig, false};
    if (format == kFormatFl64)
        return {8, true, flaggedBig, false};
    // The width rounds up, so 24 bits gives 3 bytes; a sample is unsigned only when it is 8 bits
    // wide and carries neither the float flag nor the signed flag.
    if (format == kFormatLpcm)
        return {uint16_t((sampleSize + 7) / 8), (formatFlags & kFormatFlagIsFloat) != 0, flaggedBig,
                (formatFlags & (kFormatFlagIsFloat | kFormatFlagIsSignedInteger)) == 0 && sampleSize == 8};
    // Zero bytes marks the format as not PCM, and readers reject it with that.
    return {};
}

} // namespace vell::media
