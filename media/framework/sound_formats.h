// Flags of a sound's stream description and the sample layouts of the uncompressed formats.
#pragma once

#include <cstdint>

#include "base/fourcc.h"

namespace vell::media {

inline constexpr uint32_t kFormatFlagIsFloat = 1;
inline constexpr uint32_t kFormatFlagIsBigEndian = 2;
inline constexpr uint32_t kFormatFlagIsSignedInteger = 4;
inline constexpr uint32_t kFormatFlagIsPacked = 8;

// Whether a sound file's sample rate can be a real one: above 0 Hz and at most 10 MHz, well above the
// fastest converters' rates. The renderer's work grows with the rate (frames = seconds x rate) and it
// passes the rate to the resampler as an int, so a file's larger rate is damaged data.
inline constexpr double kMaxSoundSampleRate = 1e7;
inline bool IsPlausibleSampleRate(double rate) {
    return rate > 0 && rate <= kMaxSoundSampleRate;
}

// Whether a sound's channel count is one that is read: 1 to 64, the most the decoders, the downmix and
// the renderer's output take. The renderer reads a track's frames in all of its channels, so a file
// that declares tens of thousands of them over a few bytes of data is damaged data, not work to do.
inline constexpr uint16_t kMaxSoundChannels = 64;
inline bool IsPlausibleChannelCount(uint32_t channels) {
    return channels >= 1 && channels <= kMaxSoundChannels;
}

inline constexpr FourCC kFormatRaw("raw ");  // 8-bit unsigned
inline constexpr FourCC kFormatTwos("twos"); // signed big-endian (8 or 16 bits)
inline constexpr FourCC kFormatSowt("sowt"); // signed little-endian 16 bits
inline constexpr FourCC kFormatNone("NONE");
inline constexpr FourCC kFormatIn24("in24");
inline constexpr FourCC kFormatIn32("in32");
inline constexpr FourCC kFormatFl32("fl32");
inline constexpr FourCC kFormatFl64("fl64");
inline constexpr FourCC kFormatLpcm("lpcm");
inline constexpr FourCC kFormatUlaw("ulaw");
inline constexpr FourCC kFormatAlaw("alaw");
inline constexpr FourCC kFormatIma4("ima4");
inline constexpr FourCC kFormatMace3("MAC3");
inline constexpr FourCC kFormatMace6("MAC6");
inline constexpr FourCC kFormatMp3(".mp3");
inline constexpr FourCC kFormatAac("mp4a");
inline constexpr FourCC kFormatAlac("alac");
inline constexpr FourCC kFormatFlac("fLaC");

// How the samples of an uncompressed format are stored.
struct PcmSampleLayout {
    uint16_t bytes = 0; // per sample of one channel
    bool isFloat = false;
    bool bigEndian = false;
    bool isUnsigned = false;
};

// The layout of an uncompressed format's samples, from its format, sample size and flags; bytes is 0 for
// a compressed format.
PcmSampleLayout SampleLayoutOf(FourCC format, uint16_t sampleSize, uint32_t formatFlags);

} // namespace vell::media
