// Audio files as the audio system writes them: a file of a type (WAVE, AIFF, AIFC; the movie format for
// the older recorder) created for a data format, packets appended in order, then closed. The file is
// written beside its path and renamed over it when it is closed: until then, and when writing or
// closing fails or the file is dropped unclosed, the path keeps what it held and nothing is left behind.
// An existing file the user may write in a folder the user may not write is emptied and written in
// place instead (media::OutputFile), and so is an empty target. The header is kept current as packets
// come, so that what was written reads should the process end before the close: at the target when it
// was empty, else beside it as "take (recording).wav" for "take.wav" (which keeps what it held). A
// write that fails leaves the file as it was before it, to be closed with what it holds.
//
// Data formats: linear PCM of 8, 16, 24 or 32 bits (integer), whole rates up to kMaxInputSampleRate Hz.
// Each type stores the samples its own way, which DataFormat tells: WAVE little-endian, 8 bits
// unsigned; AIFF, AIFC and movies big-endian signed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "media/audio/stream_description.h"

namespace vell::audio {

inline constexpr vell::FourCC kMovieFileType("MooV");

class AudioFile {
public:
    // -208 for a type it cannot write, -206 for a data format the type cannot hold; the path's own
    // failures (-1302 for a folder, -61 for a file the user may not write, ...).
    static vell::Result<std::unique_ptr<AudioFile>> Create(const std::string& path, vell::FourCC fileType,
                                                           const AudioStreamDescription& format);
    virtual ~AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // The format of the samples as the file holds them.
    const AudioStreamDescription& DataFormat() const { return format_; }
    int64_t Packets() const { return packets_; }
    // Appends the packets: `startingPacket` must be the number written so far and the bytes exactly
    // the packets' (-50 otherwise).
    vell::Status WritePackets(int64_t startingPacket, uint32_t packets, std::span<const uint8_t> bytes);
    // Completes the file and renames it over the path; the file is closed either way.
    virtual vell::Status Close() = 0;

protected:
    explicit AudioFile(const AudioStreamDescription& format) : format_(format) {}
    virtual vell::Status Append(std::span<const uint8_t> bytes) = 0;

private:
    AudioStreamDescription format_;
    int64_t packets_ = 0;
};

struct AudioFileTypeInfo {
    vell::FourCC type;
    std::string name;
    std::vector<vell::FourCC> formats; // the data formats it holds
};

// The file types a recording is written in, with their names and formats.
const std::vector<AudioFileTypeInfo>& WritableAudioFileTypes();
// The formats the audio system encodes.
std::vector<vell::FourCC> EncodableFormats();
// A format's name; empty for a format it does not know.
std::string FormatName(vell::FourCC format);

} // namespace vell::audio
