/*
 * Parses WAVE and AIFF/AIFC headers into a PcmLayout, and builds the headers that PcmFileWriter
 * writes. Each parser walks the chunks of `head` from byte 12, builds a SampleDescription from the
 * format chunk, and on the first sample-data chunk hands both to FinishLayout, which clips the
 * data to the file and counts its packets. The writer calls Header three ways: Begin writes it
 * with no data, Write optionally rewrites it after each block of samples, and Finish rewrites it
 * with the final count. Header's length depends only on the type and compression, never on the
 * data size, so each rewrite at offset 0 exactly overlays the first.
 */
#include "media/framework/pcm_files.h"

#include <cstring>
#include <unistd.h>

#include "base/byte_order.h"
#include "base/file_errors.h"
#include "base/io.h"
#include "media/framework/extended_float.h"
#include "media/framework/sound_formats.h"

namespace vell::media {
namespace {

// The first word of a WAVE fmt chunk; an extensible one carries its real tag in its sub-format.
constexpr uint16_t kWavePcm = 1;
constexpr uint16_t kWaveFloat = 3;
constexpr uint16_t kWaveAlaw = 6;
constexpr uint16_t kWaveMulaw = 7;
constexpr uint16_t kWaveExtensible = 0xFFFE;

// Compares four bytes only; the five-char array type limits `tag` to a four-letter string literal.
bool TagIs(const uint8_t* p, const char (&tag)[5]) {
    return std::memcmp(p, tag, 4) == 0;
}

Status BadFile() {
    return Status(err::kBadSoundFileFormat);
}

// For PCM the sample size and the bits per channel are the same `bits`.
SampleDescription PcmDescription(FourCC format, uint16_t channels, uint16_t bits, double rate,
                                 uint32_t flags) {
    SampleDescription d;
    d.format = format;
    d.channels = channels;
    d.sampleSize = bits;
    d.sampleRate = rate;
    d.formatFlags = flags;
    d.bitsPerChannel = bits;
    return d;
}

// A compressed format of fixed packets: `framesPerPacket` frames in `bytesPerPacket` bytes.
SampleDescription PacketDescription(FourCC format, uint16_t channels, uint16_t bits, double rate,
                                    uint32_t framesPerPacket, uint32_t bytesPerPacket) {
    // A non-zero bytesPerPacket makes FinishLayout count packets of that size instead of frames.
    SampleDescription d = PcmDescription(format, channels, bits, rate, 0);
    d.bitsPerChannel = 0;
    d.compressionId = -1;
    d.version = 1;
    d.framesPerPacket = framesPerPacket;
    d.bytesPerPacket = bytesPerPacket;
    return d;
}

// Where the chunk after the one at `at` of `size` bytes begins: in 64 bits, so that a size near 4 GiB
// takes the walk past the end instead of wrapping round to the same chunk.
uint64_t NextChunk(uint64_t at, uint32_t size) {
    // A chunk at 12 of 3 bytes is followed by the one at 12 + 8 + 3 + 1 = 24. With 0xFFFFFFF7 at
    // 12, 32 bits would give 12 again; here it gives 4294967308, past any head, and the walk
    // stops.
    return at + 8 + uint64_t(size) + (size & 1);
}

Result<PcmLayout> FinishLayout(SampleDescription description, uint64_t dataOffset, uint64_t dataBytes,
                               uint64_t fileSize) {
    // Refused before the data is sized, so a tiny file cannot claim an absurd number of channels.
    if (!IsPlausibleChannelCount(description.channels) || !IsPlausibleSampleRate(description.sampleRate))
        return BadFile();
    PcmLayout layout;
    layout.dataOffset = dataOffset;
    // Data offset 44, declared 1000 bytes, file of 100 bytes: 56 bytes remain. An offset beyond
    // the file gives 0 bytes, not a wrapped count.
    layout.dataBytes = dataOffset <= fileSize ? std::min(dataBytes, fileSize - dataOffset) : 0;
    layout.bytesPerPacket =
        description.bytesPerPacket ? description.bytesPerPacket : description.BytesPerFrame();
    // Zero bytes per frame, as with zero channels, would divide by zero below.
    if (layout.bytesPerPacket == 0)
        return BadFile();
    // A partial frame at the end is dropped: 10 bytes of 16-bit stereo (4 bytes a frame) give 2
    // packets.
    layout.packets = layout.dataBytes / layout.bytesPerPacket;
    layout.description = std::move(description);
    return layout;
}

} // namespace

// The fmt chunk must come before the data chunk, and both chunk headers must lie within `head`;
// only the data's own bytes may lie beyond it.
Result<PcmLayout> ParseWaveHeader(std::span<const uint8_t> head, uint64_t fileSize) {
    if (head.size() < 12 || !TagIs(head.data(), "RIFF") || !TagIs(head.data() + 8, "WAVE"))
        return BadFile();
    std::optional<SampleDescription> description;
    uint64_t at = 12;
    // Stops once a chunk's 8-byte header no longer fits, also when NextChunk has leapt past the
    // end.
    while (at + 8 <= head.size()) {
        const uint8_t* chunk = head.data() + at;
        const uint32_t size = LoadLE32(chunk + 4);
        if (TagIs(chunk, "fmt ")) {
            // The fmt body must lie wholly within `head`; `at` is 64-bit, so the sum cannot wrap.
            if (size < 16 || at + 8 + size > head.size())
                return BadFile();
            const uint8_t* f = chunk + 8;
            uint16_t tag = LoadLE16(f);
            const uint16_t channels = LoadLE16(f + 2);
            const uint32_t rate = LoadLE32(f + 4);
            // The byte rate and block align at offsets 8 and 12 are not read; the frame size is
            // derived from channels and bits.
            const uint16_t bits = LoadLE16(f + 14);
            std::optional<ChannelLayout> layout;
            // An extensible fmt shorter than 40 bytes keeps the tag 0xFFFE and is refused below.
            if (tag == kWaveExtensible && size >= 40) {
                tag = LoadLE16(f + 24); // the sub-format's leading word
                // The speaker mask names the channels with the bits of a channel bitmap.
                if (const uint32_t mask = LoadLE32(f + 20); mask != 0)
                    layout = ChannelLayout{ChannelLayout::kUseChannelBitmap, mask, {}};
            }
            // 8-bit WAVE samples are unsigned, so they get no signed flag; 16, 24 and 32 bits are
            // signed little-endian.
            if (tag == kWavePcm && bits == 8)
                description = PcmDescription(kFormatRaw, channels, 8, rate, 0);
            else if (tag == kWavePcm && bits == 16)
                description = PcmDescription(kFormatSowt, channels, 16, rate, kFormatFlagIsSignedInteger);
            else if (tag == kWavePcm && bits == 24)
                description = PcmDescription(kFormatIn24, channels, 24, rate, kFormatFlagIsSignedInteger);
            else if (tag == kWavePcm && bits == 32)
                description = PcmDescription(kFormatIn32, channels, 32, rate, kFormatFlagIsSignedInteger);
            else if (tag == kWaveFloat && bits == 32)
                description = PcmDescription(kFormatFl32, channels, 32, rate, kFormatFlagIsFloat);
            else if (tag == kWaveFloat && bits == 64)
                description = PcmDescription(kFormatFl64, channels, 64, rate, kFormatFlagIsFloat);
            else if (tag == kWaveMulaw && bits == 8)
                description = PacketDescription(kFormatUlaw, channels, 16, rate, 1, channels);
            else if (tag == kWaveAlaw && bits == 8)
                description = PacketDescription(kFormatAlaw, channels, 16, rate, 1, channels);
            else
                return BadFile(); // other codecs go to the FFmpeg importer
            // A later fmt chunk replaces an earlier description, its layout included.
            description->channelLayout = std::move(layout);
        } else if (TagIs(chunk, "data")) {
            // Sample data met before any fmt chunk cannot be described.
            if (!description)
                return BadFile();
            // A streaming writer leaves the size unset: the data then runs to the end of the file.
            const uint64_t bytes =
                size == 0 || size == 0xFFFFFFFF ? fileSize - std::min<uint64_t>(fileSize, at + 8) : size;
            // The walk ends at the first data chunk; chunks after it are never read.
            return FinishLayout(*description, at + 8, bytes, fileSize);
        }
        at = NextChunk(at, size);
    }
    // No data chunk within `head`.
    return BadFile();
}

// Same walk as ParseWaveHeader, with big-endian sizes and an SSND chunk that carries its own data
// offset.
Result<PcmLayout> ParseAiffHeader(std::span<const uint8_t> head, uint64_t fileSize) {
    if (head.size() < 12 || !TagIs(head.data(), "FORM"))
        return BadFile();
    const bool aifc = TagIs(head.data() + 8, "AIFC");
    if (!aifc && !TagIs(head.data() + 8, "AIFF"))
        return BadFile();
    std::optional<SampleDescription> description;
    uint64_t at = 12;
    while (at + 8 <= head.size()) {
        const uint8_t* chunk = head.data() + at;
        const uint32_t size = LoadBE32(chunk + 4);
        if (TagIs(chunk, "COMM")) {
            // Plain COMM has 18 bytes; AIFC adds the 4-byte compression type at 18.
            if (size < 18 || at + 8 + size > head.size() || (aifc && size < 22))
                return BadFile();
            const uint8_t* c = chunk + 8;
            const uint16_t channels = LoadBE16(c);
            // The frame count at offset 2 is not read; the data length comes from the SSND chunk.
            const uint16_t bits = LoadBE16(c + 6);
            // The sample rate is an 80-bit extended float at offset 8.
            const double rate = ReadExtended80(c + 8);
            const FourCC compression = aifc ? FourCC(LoadBE32(c + 18)) : kFormatNone;
            const uint32_t big = kFormatFlagIsBigEndian;
            // Bit depths are rounded up to their container: 12 bits are stored as 16, 20 as 24. A
            // depth of 0 matches none of the integer cases.
            if ((compression == kFormatNone || compression == kFormatTwos) && bits >= 1 && bits <= 8)
                description =
                    PcmDescription(kFormatTwos, channels, 8, rate, big | kFormatFlagIsSignedInteger);
            else if ((compression == kFormatNone || compression == kFormatTwos) && bits <= 16 && bits > 8)
                description =
                    PcmDescription(kFormatTwos, channels, 16, rate, big | kFormatFlagIsSignedInteger);
            else if (compression == kFormatNone && bits > 16 && bits <= 24)
                description =
                    PcmDescription(kFormatIn24, channels, 24, rate, big | kFormatFlagIsSignedInteger);
            else if (compression == kFormatNone && bits > 24 && bits <= 32)
                description =
                    PcmDescription(kFormatIn32, channels, 32, rate, big | kFormatFlagIsSignedInteger);
            else if (compression == kFormatSowt && bits <= 16 && bits > 8)
                description = PcmDescription(kFormatSowt, channels, 16, rate, kFormatFlagIsSignedInteger);
            else if (compression == kFormatFl32 || compression == FourCC("FL32"))
                description = PcmDescription(kFormatFl32, channels, 32, rate, big | kFormatFlagIsFloat);
            else if (compression == kFormatFl64 || compression == FourCC("FL64"))
                description = PcmDescription(kFormatFl64, channels, 64, rate, big | kFormatFlagIsFloat);
            else if (compression == kFormatUlaw || compression == FourCC("ULAW"))
                description = PacketDescription(kFormatUlaw, channels, 16, rate, 1, channels);
            else if (compression == kFormatAlaw || compression == FourCC("ALAW"))
                description = PacketDescription(kFormatAlaw, channels, 16, rate, 1, channels);
            else if (compression == kFormatIma4)
                description = PacketDescription(kFormatIma4, channels, 16, rate, 64, 34u * channels);
            else
                return BadFile();
        } else if (TagIs(chunk, "SSND")) {
            // The SSND chunk's offset and block-size words, bytes 8 to 15, must lie within `head`.
            if (!description || size < 8 || at + 16 > head.size())
                return BadFile();
            const uint32_t offset = LoadBE32(chunk + 8);
            // The samples begin after the chunk header and both words, skipped by `offset` more
            // bytes.
            const uint64_t start = uint64_t(at) + 16 + offset;
            // `size` is at least 8 here, so `size - 8` cannot wrap; an offset past the chunk
            // leaves no data. Size 1008 with offset 0 gives 1000 bytes.
            const uint64_t bytes = size - 8 >= offset ? uint64_t(size) - 8 - offset : 0;
            return FinishLayout(*description, start, bytes, fileSize);
        }
        at = NextChunk(at, size);
    }
    return BadFile();
}

// For WAVE the RIFF size holds 36 header bytes beyond the first 8, the data and a pad byte.
uint64_t MaxPcmDataBytes(PcmFileType type) {
    // The 32-bit form size counts everything after its first 8 bytes, headers and pad byte included.
    return type == PcmFileType::kWave ? 0xFFFFFFFFull - 36 - 1 : 0xFFFFFFFFull - 64 - 1;
}

std::vector<uint8_t> PcmFileWriter::Header(PcmFileType type, const PcmFormat& format, uint64_t dataBytes) {
    std::vector<uint8_t> h;
    h.reserve(128);
    auto put4 = [&](const char* tag) { h.insert(h.end(), tag, tag + 4); };
    auto le16 = [&](uint16_t v) { h.push_back(uint8_t(v)), h.push_back(uint8_t(v >> 8)); };
    auto le32 = [&](uint32_t v) { le16(uint16_t(v)), le16(uint16_t(v >> 16)); };
    auto be16 = [&](uint16_t v) { h.push_back(uint8_t(v >> 8)), h.push_back(uint8_t(v)); };
    auto be32 = [&](uint32_t v) { be16(uint16_t(v >> 16)), be16(uint16_t(v)); };
    // An odd data count is followed by one pad byte, counted in the form size but not in the data
    // chunk's.
    const uint32_t pad = uint32_t(dataBytes & 1);
    // 24 bits take 3 bytes a sample, 12 bits take 2.
    const uint16_t bytesPerSample = uint16_t((format.bitsPerSample + 7) / 8);
    const uint32_t frameBytes = uint32_t(bytesPerSample) * format.channels;
    if (type == PcmFileType::kWave) {
        // A WAVE file is float only for 'fl32'; any other compression is written as integer PCM.
        const bool isFloat = format.compression == kFormatFl32;
        put4("RIFF");
        le32(uint32_t(36 + dataBytes + pad));
        put4("WAVE");
        put4("fmt ");
        le32(16);
        le16(isFloat ? kWaveFloat : kWavePcm);
        le16(format.channels);
        le32(format.sampleRate);
        // The byte rate: 44100 Hz of 16-bit stereo is 44100 × 4 = 176400.
        le32(format.sampleRate * frameBytes);
        le16(uint16_t(frameBytes));
        le16(format.bitsPerSample);
        put4("data");
        le32(uint32_t(dataBytes));
        return h;
    }
    const bool aifc = type == PcmFileType::kAifc;
    // No compression is written as 'NONE'.
    const FourCC compression = format.compression.empty() ? kFormatNone : format.compression;
    const std::string compressionName = compression == kFormatSowt   ? "little-endian"
                                        : compression == kFormatFl32 ? "32-bit floating point"
                                                                     : "not compressed";
    // The compression name is a Pascal string padded to an even length.
    const uint32_t nameBytes = uint32_t(1 + compressionName.size() + ((1 + compressionName.size()) & 1));
    // Channels (2), frames (4), bits (2) and the 10-byte rate make 18; AIFC adds the 4-byte type
    // and the name.
    const uint32_t commSize = aifc ? 22 + nameBytes : 18;
    // Form type 4, the FVER chunk's 12, COMM's 8-byte header and body, SSND's 16, then the data
    // and its pad.
    const uint32_t formSize = 4 + (aifc ? 12 : 0) + 8 + commSize + 16 + uint32_t(dataBytes) + pad;
    put4("FORM");
    be32(formSize);
    put4(aifc ? "AIFC" : "AIFF");
    if (aifc) {
        put4("FVER");
        be32(4);
        be32(0xA2805140); // the AIFC version 1 timestamp
    }
    put4("COMM");
    be32(commSize);
    be16(format.channels);
    // Whole frames only; a zero frame size gives 0 rather than dividing by zero.
    be32(uint32_t(frameBytes ? dataBytes / frameBytes : 0));
    be16(format.bitsPerSample);
    uint8_t rate[10];
    WriteExtended80(rate, format.sampleRate);
    h.insert(h.end(), rate, rate + 10);
    if (aifc) {
        be32(compression.value());
        h.push_back(uint8_t(compressionName.size()));
        h.insert(h.end(), compressionName.begin(), compressionName.end());
        if ((1 + compressionName.size()) & 1)
            h.push_back(0);
    }
    put4("SSND");
    // The SSND size counts its offset and block-size words as well as the data.
    be32(uint32_t(8 + dataBytes));
    // Offset 0 and block size 0 put the samples directly after these words, where ParseAiffHeader
    // looks for them.
    be32(0);
    be32(0);
    return h;
}

// Rewrites go to offset 0, so the header written here must be the file's first bytes. Its size
// tells Write where the samples began.
Status PcmFileWriter::Begin() {
    const std::vector<uint8_t> header = Header(type_, format_, 0);
    headerSize_ = uint32_t(header.size());
    if (const IoOutcome written = WriteAll(fd_, header); !written.Complete(header.size()))
        return WriteError(written.error, "Could not write the sound file's header.");
    return Status::Ok();
}

Status PcmFileWriter::Write(std::span<const uint8_t> bytes) {
    // Checked before any byte is written, so a refused block leaves the file unchanged.
    if (dataBytes_ + bytes.size() > MaxPcmDataBytes(type_))
        return Status(err::kParamError, "The sound is too long for this file format.");
    if (const IoOutcome written = WriteAll(fd_, bytes); !written.Complete(bytes.size())) {
        // What part of the bytes reached the file goes again: the file ends with the data written before,
        // so that it can still be finished (a full disk ends a recording, not the file).
        const off_t end = off_t(headerSize_ + dataBytes_);
        // Cuts off any partial write and moves the position back to the same end, so the next
        // Write continues there.
        if (::ftruncate(fd_, end) != 0 || ::lseek(fd_, end, SEEK_SET) != end)
            return WriteError(errno, "Could not write the sound file.");
        return WriteError(written.error, "Could not write the sound file.");
    }
    // Counted only after a complete write, so the count matches what the file holds.
    dataBytes_ += bytes.size();
    if (headerKeptCurrent_) {
        // The header is rewritten in place (no new space), after the samples it counts: a file whose
        // writer ends here reads with every sample of this write; one that ends before, without them.
        // A header that cannot be brought up to date now is at Finish.
        const std::vector<uint8_t> header = Header(type_, format_, dataBytes_);
        (void)PwriteAll(fd_, header, 0);
    }
    return Status::Ok();
}

Status PcmFileWriter::Finish() {
    // The pad byte is not counted in dataBytes_; Header derives it from the odd count.
    if (dataBytes_ & 1) {
        // The pad byte after odd data; a file without it (its disk full) still reads.
        const uint8_t pad = 0;
        (void)WriteAll(fd_, &pad, 1);
    }
    const std::vector<uint8_t> header = Header(type_, format_, dataBytes_);
    // Overwrites the first header in place with the final sizes.
    if (const IoOutcome written = PwriteAll(fd_, header, 0); !written.Complete(header.size()))
        return WriteError(written.error, "Could not write the sound file's header.");
    return Status::Ok();
}

} // namespace vell::media
