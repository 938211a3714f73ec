// The classic 'snd ' sound resource: format 1 (modifiers and commands) or format 2, followed by a sound
// header: standard (8-bit mono), extended or compressed. Resources come big-endian from containers or in
// native order; ParseSndResource reads either and checks every count and offset against the resource's
// length: the sample data it takes is never longer than what the resource holds.
#pragma once

#include <cstdint>
#include <span>

#include "media/framework/movie.h"

namespace vell::media {

// Sound header encodings.
inline constexpr uint8_t kStandardSoundHeader = 0x00;
inline constexpr uint8_t kExtendedSoundHeader = 0xFF;
inline constexpr uint8_t kCompressedSoundHeader = 0xFE;

struct SndSound {
    SampleDescription description; // 'raw ', 'twos', 'MAC3', 'MAC6', ...
    uint64_t frames = 0;           // frames the data holds
    uint32_t dataOffset = 0;       // where the samples start in the resource
    uint64_t dataBytes = 0;        // bytes of sample data, within the resource
    uint32_t sampleCount = 0;      // samples of the sample table (frames, or frames x 6 for MACE)
    uint32_t bytesPerSample = 0;   // bytes of one sample of the table
    uint32_t framesPerSample = 1;
};

// Whether the resource is big-endian: its first 16-bit word read natively is above 255.
bool IsBigEndianSndResource(std::span<const uint8_t> resource);

// Brings a big-endian resource to native (little-endian) order in place: the header words, every
// modifier and command, and the sound header's fields by encoding. Nothing changes for a resource in
// native order. -206 when a count or offset reaches past the end.
Status SwapSndResourceToNative(std::span<uint8_t> resource);

// Reads a native-order resource. -206 for an unreadable or unsupported header, a count or offset past
// the end; frames are the smaller of the header's count and what the bytes hold.
Result<SndSound> ParseSndResource(std::span<const uint8_t> resource);

// A movie over a native-order resource (its bytes are kept in a memory data reference named
// "inmemory.snd", file type 'sfil', MIME type "audio/basic").
Result<Movie> NewInMemorySoundMovie(Bytes nativeResource);

// A big-endian format-1 resource of 8-bit unsigned mono samples (encoding 'NONE' standard header,
// base note 0) at the given 16.16 rate, as the container's 'snd ' stream holds it.
Bytes MakeSndResource(std::span<const uint8_t> samples8, uint32_t fixedRate);

} // namespace vell::media
