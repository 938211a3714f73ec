// The formats FFmpeg decodes and encodes for the framework, and a packet decoder that turns a compressed
// media's samples into float frames.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/framework/movie.h"

namespace vell::media {

// The FFmpeg codec id of a compressed sound format: the framework's own, else libavformat's for that
// sample description format; 0 when FFmpeg has none (or cannot be loaded).
int CodecIdOfFormat(FourCC format);
// The sound format of an FFmpeg codec id; empty when the framework has none for it.
FourCC FormatOfCodecId(int codecId);

// The name of a sample description's format as FFmpeg names its codec ("PCM signed 16-bit
// little-endian", "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10"); empty when it knows none or its libraries
// cannot be loaded. Sound formats are those of a sound media, video formats the movie format's codec types.
std::string FormatName(FourCC mediaType, const SampleDescription& description);
// The movie format's codec type of an FFmpeg video codec id; empty when it has none.
FourCC VideoFormatOfCodecId(int codecId);
// A four-character code as FFmpeg holds it (its characters in memory order).
FourCC FormatOfFfmpegTag(uint32_t tag);

// Decodes packets of one sample description into interleaved float frames (of its channel count).
class PacketDecoder {
public:
    static Result<std::unique_ptr<PacketDecoder>> Create(const SampleDescription& description);
    virtual ~PacketDecoder() = default;
    // Decodes one packet and appends its frames to `out`.
    virtual Status Decode(std::span<const uint8_t> packet, std::vector<float>& out) = 0;
    // Forgets the state between packets (a jump).
    virtual void Reset() = 0;
};

} // namespace vell::media
