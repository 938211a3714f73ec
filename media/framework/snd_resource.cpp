/*
 * Reads and builds 'snd ' resources. FindCommands and HeaderOffset walk the format 1 or 2 preamble
 * to the first sound or buffer command, whose param2 is the offset of the sound header; they take
 * loader functions, so the same walk serves both byte orders. SwapSndResourceToNative runs that
 * walk with big-endian loads and then reverses each field in place. ParseSndResource reads only
 * with little-endian loads, so a big-endian resource must be swapped first. NewInMemorySoundMovie
 * wraps a parsed resource in a one-track movie over its own bytes, and MakeSndResource writes a
 * big-endian format 1 resource with a standard header.
 */
#include "media/framework/snd_resource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/byte_order.h"
#include "media/framework/extended_float.h"
#include "media/framework/sound_formats.h"

namespace vell::media {
namespace {

constexpr uint16_t kBufferCommand = 0x8051; // bufferCmd with the data-offset flag
constexpr uint16_t kSoundCommand = 0x8050;  // soundCmd with the data-offset flag
constexpr size_t kStandardHeaderSize = 22;
constexpr size_t kExtendedHeaderSize = 64;
constexpr int16_t kFixedCompression = -1;
constexpr int16_t kMace3Compression = 3;
constexpr int16_t kMace6Compression = 4;

Status BadSound() {
    return Status(err::kBadSoundFormat);
}

void Swap16(uint8_t* p) {
    std::swap(p[0], p[1]);
}
// Reverses four bytes, turning a 32-bit field of one byte order into the other.
void Swap32(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Where the command list starts and how many commands there are, read in the resource's own order.
struct CommandList {
    size_t start = 0;
    uint16_t count = 0;
};

template <class Load16>
Result<CommandList> FindCommands(std::span<const uint8_t> r, Load16 load16) {
    // In format 2 the command count is at byte 4. In format 1 a modifier count at byte 2 is
    // followed by 6-byte modifiers and then the count; for example, one modifier puts the count at
    // byte 10 and the commands at 12.
    if (r.size() < 4)
        return BadSound();
    const uint16_t format = load16(r.data());
    if (format == 2) {
        if (r.size() < 6)
            return BadSound();
        return CommandList{6, load16(r.data() + 4)};
    }
    if (format != 1)
        return BadSound();
    const uint16_t modifiers = load16(r.data() + 2);
    const size_t countAt = 4 + size_t(modifiers) * 6;
    if (countAt + 2 > r.size())
        return BadSound();
    return CommandList{countAt + 2, load16(r.data() + countAt)};
}

// The offset of the sound header: param2 of the first sound or buffer command.
template <class Load16, class Load32>
Result<size_t> HeaderOffset(std::span<const uint8_t> r, const CommandList& list, Load16 load16,
                            Load32 load32) {
    // All commands must fit before any is read. Each is 8 bytes: the command, a 2-byte param1 and
    // a 4-byte param2.
    if (list.start + size_t(list.count) * 8 > r.size())
        return BadSound();
    for (uint16_t i = 0; i < list.count; ++i) {
        const uint8_t* command = r.data() + list.start + size_t(i) * 8;
        const uint16_t cmd = load16(command);
        if (cmd == kBufferCommand || cmd == kSoundCommand) {
            const uint32_t offset = load32(command + 4);
            // Only the 22 standard header bytes are checked here; the longer header kinds are
            // checked again where they are read.
            if (uint64_t(offset) + kStandardHeaderSize > r.size())
                return BadSound();
            return size_t(offset);
        }
    }
    return BadSound();
}

} // namespace

bool IsBigEndianSndResource(std::span<const uint8_t> resource) {
    // A format of 1 or 2 read little-endian stays at most 255 only when it is stored
    // little-endian. A big-endian 1 reads as 256.
    return resource.size() >= 2 && LoadLE16(resource.data()) > 255;
}

Status SwapSndResourceToNative(std::span<uint8_t> r) {
    if (!IsBigEndianSndResource(r))
        return Status::Ok();
    Result<CommandList> list = FindCommands(r, LoadBE16);
    if (!list)
        return list.status();
    Result<size_t> header = HeaderOffset(r, *list, LoadBE16, LoadBE32);
    if (!header)
        return header.status();
    const uint16_t format = LoadBE16(r.data());
    // The walks above check the layout before any byte changes, so the failures they report leave
    // the resource as it was.
    Swap16(r.data());
    if (format == 2) {
        Swap16(r.data() + 2);
        Swap16(r.data() + 4);
    } else {
        // The modifier count is read before its own field is swapped, since afterwards it would
        // read in the other order.
        const uint16_t modifiers = LoadBE16(r.data() + 2);
        Swap16(r.data() + 2);
        for (uint16_t i = 0; i < modifiers; ++i) {
            Swap16(r.data() + 4 + size_t(i) * 6);
            Swap32(r.data() + 4 + size_t(i) * 6 + 2);
        }
        // The command count sits just before the first command.
        Swap16(r.data() + list->start - 2);
    }
    for (uint16_t i = 0; i < list->count; ++i) {
        uint8_t* command = r.data() + list->start + size_t(i) * 8;
        Swap16(command);
        Swap16(command + 2);
        Swap32(command + 4);
    }
    uint8_t* h = r.data() + *header;
    // The first 20 header bytes are five 32-bit fields. The encoding at byte 20 and byte 21 are
    // single bytes and are left alone.
    for (int i = 0; i < 5; ++i)
        Swap32(h + 4 * i);
    const uint8_t encoding = h[20];
    if (encoding == kExtendedSoundHeader || encoding == kCompressedSoundHeader) {
        if (*header + kExtendedHeaderSize > r.size())
            return BadSound();
        Swap32(h + 22);
        // The 80-bit extended rate at bytes 26 to 35 is reversed as a whole.
        std::reverse(h + 26, h + 36);
        if (encoding == kExtendedSoundHeader) {
            // The extended header has three 32-bit fields, two 16-bit fields (the sample size at
            // 48) and three more 32-bit fields. The compressed header instead has five 32-bit
            // fields and then four 16-bit ones, with the compression at 56 and the sample size at
            // 62.
            for (int i = 0; i < 3; ++i)
                Swap32(h + 36 + 4 * i);
            Swap16(h + 48);
            Swap16(h + 50);
            for (int i = 0; i < 3; ++i)
                Swap32(h + 52 + 4 * i);
        } else {
            for (int i = 0; i < 5; ++i)
                Swap32(h + 36 + 4 * i);
            for (int i = 0; i < 4; ++i)
                Swap16(h + 56 + 2 * i);
        }
    }
    return Status::Ok();
}

Result<SndSound> ParseSndResource(std::span<const uint8_t> r) {
    Result<CommandList> list = FindCommands(r, LoadLE16);
    if (!list)
        return list.status();
    Result<size_t> headerAt = HeaderOffset(r, *list, LoadLE16, LoadLE32);
    if (!headerAt)
        return headerAt.status();
    const uint8_t* h = r.data() + *headerAt;
    // Bytes 4 to 7 are the frame count in a standard header and the channel count in the extended
    // and compressed ones.
    const uint32_t lengthOrChannels = LoadLE32(h + 4);
    // The rate is 16.16 fixed point: 0x56220000 gives 22050.
    double rate = LoadLE32(h + 8) / 65536.0;
    const uint8_t encoding = h[20];
    SndSound sound;
    SampleDescription& d = sound.description;
    d.version = 1;
    uint64_t headerFrames = 0;
    uint32_t framesPerPacket = 1;
    uint32_t bytesPerPacket = 0;
    if (encoding == kStandardSoundHeader) {
        sound.dataOffset = uint32_t(*headerAt + kStandardHeaderSize);
        d.format = kFormatRaw;
        d.channels = 1;
        d.sampleSize = 8;
        headerFrames = lengthOrChannels;
        bytesPerPacket = 1;
    } else if (encoding == kExtendedSoundHeader || encoding == kCompressedSoundHeader) {
        if (*headerAt + kExtendedHeaderSize > r.size())
            return BadSound();
        sound.dataOffset = uint32_t(*headerAt + kExtendedHeaderSize);
        headerFrames = LoadLE32(h + 22);
        // A zero fixed rate falls back to the 80-bit extended rate at byte 26.
        if (rate <= 0)
            rate = ReadExtended80(h + 26);
        if (lengthOrChannels == 0 || lengthOrChannels > 32)
            return BadSound();
        d.channels = uint16_t(lengthOrChannels);
        if (encoding == kExtendedSoundHeader) {
            d.format = kFormatRaw;
            d.sampleSize = LoadLE16(h + 48);
        } else {
            const int16_t compression = int16_t(LoadLE16(h + 56));
            d.sampleSize = LoadLE16(h + 62);
            d.compressionId = compression;
            if (compression == kMace3Compression || compression == kMace6Compression) {
                if (d.channels > 2)
                    return BadSound();
                d.format = compression == kMace3Compression ? kFormatMace3 : kFormatMace6;
                framesPerPacket = 6;
                // MACE packets hold 6 frames in 2 bytes per channel for kMace3Compression and 1
                // byte for kMace6Compression. Stereo kMace3Compression therefore takes 4 bytes per
                // packet.
                bytesPerPacket = (compression == kMace3Compression ? 2u : 1u) * d.channels;
            } else if (compression == kFixedCompression) {
                d.format = FourCC(LoadLE32(h + 40));
                if (d.format == kFormatIma4) {
                    // IMA 4 packets hold 64 frames in 34 bytes per channel.
                    framesPerPacket = 64;
                    bytesPerPacket = 34u * d.channels;
                } else if (d.format == kFormatUlaw || d.format == kFormatAlaw) {
                    bytesPerPacket = d.channels;
                } else if (!(d.format == kFormatTwos || d.format == kFormatSowt || d.format == kFormatRaw ||
                             d.format == kFormatNone)) {
                    return BadSound();
                }
            } else {
                return BadSound();
            }
        }
        // Formats still without a packet size are read as plain samples, so the size comes from
        // the bits: 2 channels of 16 bits make 4 bytes.
        if (bytesPerPacket == 0) {
            if (d.sampleSize != 8 && d.sampleSize != 16 && d.sampleSize != 24 && d.sampleSize != 32)
                return BadSound();
            bytesPerPacket = uint32_t(d.channels) * d.sampleSize / 8;
        }
    } else {
        return BadSound();
    }
    // The negated test also refuses a NaN from the extended rate.
    if (!(rate >= 1 && rate <= 1e6))
        return BadSound();
    d.sampleRate = rate;
    d.framesPerPacket = framesPerPacket;
    // Uncompressed one-frame packets leave bytesPerPacket at 0 in the description; compressed
    // formats and multi-frame packets keep their size.
    d.bytesPerPacket = framesPerPacket > 1 || !IsUncompressedSoundFormat(d.format) ? bytesPerPacket : 0;
    d.bitsPerChannel = IsUncompressedSoundFormat(d.format) ? d.sampleSize : 0;
    // The data start is checked against the size before the unsigned subtraction below.
    if (sound.dataOffset > r.size())
        return BadSound();
    // The header's count, or as many packets as the bytes hold when it claims more.
    const uint64_t available = (r.size() - sound.dataOffset) / bytesPerPacket;
    const uint64_t packets = std::min<uint64_t>(headerFrames, available);
    sound.frames = packets * framesPerPacket;
    // The sample count is held to 32 bits, and dataBytes follows that held count.
    sound.sampleCount = uint32_t(std::min<uint64_t>(packets, UINT32_MAX));
    sound.bytesPerSample = bytesPerPacket;
    sound.framesPerSample = framesPerPacket;
    sound.dataBytes = uint64_t(sound.sampleCount) * bytesPerPacket;
    return sound;
}

Result<Movie> NewInMemorySoundMovie(Bytes nativeResource) {
    Result<SndSound> sound = ParseSndResource(nativeResource);
    if (!sound)
        return sound.status();
    auto bytes = std::make_shared<const Bytes>(std::move(nativeResource));
    Movie movie;
    movie.importerSubtype = FourCC("sfil");
    // With the time scale equal to the rounded rate, one frame lasts one unit, so each sample's
    // duration is its frames per packet, for example 64 for IMA 4.
    const auto scale = TimeScale(std::lround(sound->description.sampleRate));
    movie.timeScale = scale;
    Track& track = movie.NewTrack(kSoundMediaType, scale);
    Media& media = *track.media;
    DataRef ref = DataRef::Memory(bytes, "inmemory.snd");
    ref.fileType = FourCC("sfil");
    ref.mimeType = "audio/basic";
    media.AddDataRef(std::move(ref));
    const uint32_t description = media.AddDescription(sound->description);
    // A single run covers every sample, starting at the data offset inside the resource's bytes.
    media.samples.Append(SampleRun{sound->dataOffset, sound->sampleCount, sound->bytesPerSample,
                                   sound->framesPerSample, description});
    // The whole media is placed at movie time 0.
    track.InsertMedia(0, 0, media.Duration(), movie.timeScale);
    return movie;
}

Bytes MakeSndResource(std::span<const uint8_t> samples8, uint32_t fixedRate) {
    constexpr uint16_t kSampledSynth = 5;
    constexpr uint32_t kInitMono = 0x80;
    constexpr uint32_t kHeaderOffset = 20;
    // Layout: format 1 at byte 0, then one modifier (sampled synth, init mono) at bytes 2 to 9.
    // One command follows at bytes 10 to 19, and its param2 points at the standard header at byte
    // 20, after which come the 22-byte header and the samples.
    Bytes r(kHeaderOffset + kStandardHeaderSize, 0);
    StoreBigEndian<uint16_t>(&r[0], 1);
    StoreBigEndian<uint16_t>(&r[2], 1);
    StoreBigEndian<uint16_t>(&r[4], kSampledSynth);
    StoreBigEndian<uint32_t>(&r[6], kInitMono);
    StoreBigEndian<uint16_t>(&r[10], 1);
    StoreBigEndian<uint16_t>(&r[12], kBufferCommand);
    StoreBigEndian<uint16_t>(&r[14], 0);
    StoreBigEndian<uint32_t>(&r[16], kHeaderOffset);
    uint8_t* h = &r[kHeaderOffset];
    // The header's first four bytes stay zero; the sample count and the 16.16 rate follow, and its
    // remaining bytes before the encoding stay zero.
    StoreBigEndian<uint32_t>(h + 4, uint32_t(samples8.size()));
    StoreBigEndian<uint32_t>(h + 8, fixedRate);
    h[20] = kStandardSoundHeader;
    h[21] = 0; // base note
    r.reserve(r.size() + samples8.size());
    r.insert(r.end(), samples8.begin(), samples8.end());
    return r;
}

} // namespace vell::media
