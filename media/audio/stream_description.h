// The audio system's description of a stream of audio data (40 bytes), its format identifiers, flags
// and file types, and the rule by which the audio system completes a description from its format
// identifier and primary values.
#pragma once

#include "base/fourcc.h"
#include "base/status.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vell::audio {

struct AudioStreamDescription {
    double sampleRate = 0; // Hz
    vell::FourCC formatID;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;

    friend bool operator==(const AudioStreamDescription&, const AudioStreamDescription&) = default;
};
static_assert(std::is_standard_layout_v<AudioStreamDescription>);
static_assert(sizeof(AudioStreamDescription) == 40);
static_assert(offsetof(AudioStreamDescription, sampleRate) == 0);
static_assert(offsetof(AudioStreamDescription, formatID) == 8);
static_assert(offsetof(AudioStreamDescription, formatFlags) == 12);
static_assert(offsetof(AudioStreamDescription, bytesPerPacket) == 16);
static_assert(offsetof(AudioStreamDescription, framesPerPacket) == 20);
static_assert(offsetof(AudioStreamDescription, bytesPerFrame) == 24);
static_assert(offsetof(AudioStreamDescription, channelsPerFrame) == 28);
static_assert(offsetof(AudioStreamDescription, bitsPerChannel) == 32);
static_assert(offsetof(AudioStreamDescription, reserved) == 36);

// Format identifiers.
inline constexpr vell::FourCC kLinearPCMFormat("lpcm");
inline constexpr vell::FourCC kAppleIMA4Format("ima4");
inline constexpr vell::FourCC kMPEG4AACFormat("aac ");
inline constexpr vell::FourCC kAppleLosslessFormat("alac");
inline constexpr vell::FourCC kALawFormat("alaw");
inline constexpr vell::FourCC kULawFormat("ulaw");
inline constexpr vell::FourCC kAC3Format("ac-3");

// Format flags of linear PCM.
inline constexpr uint32_t kFormatFlagIsFloat = 1;
inline constexpr uint32_t kFormatFlagIsBigEndian = 2;
inline constexpr uint32_t kFormatFlagIsSignedInteger = 4;
inline constexpr uint32_t kFormatFlagIsPacked = 8;
// The format flags of AAC: its object type, low complexity.
inline constexpr uint32_t kMPEG4ObjectAACLowComplexity = 2;

// File types.
inline constexpr vell::FourCC kWAVEFileType("WAVE");
inline constexpr vell::FourCC kAIFFFileType("AIFF");
inline constexpr vell::FourCC kAIFCFileType("AIFC");

// Completes the packet layout of a description from its format identifier, channels and bits, as the
// audio system knows the format: linear PCM and the two 8-bit companded formats carry one frame per
// packet; IMA 4:1 packs 64 frames into 34 bytes per channel; AAC and Apple Lossless have packets of
// 1024 and 4096 frames and no fixed size. Answers 0, or err::kBadSoundFormat for a format it does not
// know, which leaves the description as it was.
vell::Status CompleteStreamDescription(AudioStreamDescription& description);

} // namespace vell::audio
