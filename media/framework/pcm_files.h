// Our own readers and writers of the PCM file formats: WAVE (RIFF), AIFF and AIFC. The writers stream:
// the header is written first with placeholder sizes, the samples follow, and Finish writes the sizes.
// Sizes the format cannot hold (RIFF's and AIFF's 32-bit lengths) are refused before a byte is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/unique_fd.h"
#include "media/framework/movie.h"

namespace vell::media {

enum class PcmFileType { kWave, kAiff, kAifc };

// Where the samples of a PCM file lie and how they are stored.
struct PcmLayout {
    SampleDescription description; // 'sowt'/'twos'/'raw '/'in24'/'in32'/'fl32'/'fl64'/'ulaw'/'alaw'/'ima4'...
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0; // within the file
    uint64_t packets = 0;   // frames, or packets for a compressed format
    uint32_t bytesPerPacket = 0;
};

// Parses the header of a WAVE, AIFF or AIFC file held in `head` (at least the chunks before the
// sample data); `fileSize` bounds the data. -208 for a malformed or unsupported file.
Result<PcmLayout> ParseWaveHeader(std::span<const uint8_t> head, uint64_t fileSize);
Result<PcmLayout> ParseAiffHeader(std::span<const uint8_t> head, uint64_t fileSize);

// The largest sample data each type can hold.
uint64_t MaxPcmDataBytes(PcmFileType type);

struct PcmFormat {
    uint32_t sampleRate = 44100;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16; // 8, 16, 24 or 32
    FourCC compression;          // AIFC only: 'NONE' (big-endian) or 'sowt' (little-endian); 'fl32'
};

// Writes a PCM file to an open descriptor: header, then samples in the file's own byte order (the
// caller hands them already in that order), then sizes. Every failed write is reported; a write that
// fails leaves the file as it was before it, so that it can still be finished.
class PcmFileWriter {
public:
    PcmFileWriter(int fd, PcmFileType type, PcmFormat format) : fd_(fd), type_(type), format_(format) {}
    // The header's sizes are brought up to date after every write, so that the file reads whole at
    // any time (as far as its samples came) should it never be finished.
    void KeepHeaderCurrent() { headerKeptCurrent_ = true; }
    Status Begin();
    Status Write(std::span<const uint8_t> bytes);
    Status Finish();
    uint64_t DataBytes() const { return dataBytes_; }
    static std::vector<uint8_t> Header(PcmFileType type, const PcmFormat& format, uint64_t dataBytes);

private:
    int fd_;
    PcmFileType type_;
    PcmFormat format_;
    uint64_t dataBytes_ = 0;
    uint32_t headerSize_ = 0;
    bool headerKeptCurrent_ = false;
};

} // namespace vell::media
