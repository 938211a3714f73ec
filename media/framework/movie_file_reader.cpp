// Reading the movie format: 'moov' into the model.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "base/io.h"
#include "base/unique_fd.h"
#include "media/framework/box_reader.h"
#include "media/framework/media_data.h"
#include "media/framework/movie_file.h"
#include "media/framework/sound_formats.h"
#include "media/framework/temporary_items.h"

namespace vell::media {
namespace {

constexpr uint64_t kMaxSamples = UINT32_MAX;
// Media durations stay far inside what 64-bit time arithmetic holds.
constexpr uint64_t kMaxMediaDuration = uint64_t(1) << 62;

Status BadMovie(const char* what) {
    return Status(err::kInvalidMovie, std::string("The movie file is damaged: ") + what + ".");
}

// Appends samples to the media's table; -2010 when the media would last longer than time can count.
Status AppendSamples(Media& media, const SampleRun& run) {
    if (uint64_t(run.count) * run.duration > kMaxMediaDuration - uint64_t(media.samples.Duration()))
        return BadMovie("sample durations");
    media.samples.Append(run);
    return Status::Ok();
}

// Where the data references of the movie's own file point.
struct SelfData {
    std::string path;                   // the movie's file, when read from a file
    std::shared_ptr<const Bytes> bytes; // the movie's bytes, when read from memory
};

DataRef SelfRef(const SelfData& self) {
    return self.bytes ? DataRef::Memory(self.bytes) : DataRef::File(self.path);
}

// Calls `read` with each entry of a full box that holds a count and then its entries as boxes ('dref',
// 'stsd'); stops at the first failure.
template <class Read>
Status ForEachEntry(std::span<const uint8_t> body, const char* what, Read read) {
    FieldReader f(body);
    f.Skip(4);
    const uint32_t count = f.U32();
    BoxIterator entries(f.Rest());
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<Box> entry = entries.Next();
        if (!entry)
            return BadMovie(what);
        VELL_RETURN_IF_ERROR(read(*entry));
    }
    return Status::Ok();
}

// 'dref' entries: 'alis' or 'url ' with the self-reference flag, or a 'url ' naming another file.
Status ReadDataRefs(std::span<const uint8_t> dref, const SelfData& self, Media& media) {
    return ForEachEntry(dref, "data reference", [&](const Box& entry) {
        FieldReader e(entry.body);
        const uint32_t flags = e.U32() & 0xFFFFFF;
        if (flags & 1) {
            media.AddDataRef(SelfRef(self));
            return Status::Ok();
        }
        if (entry.type == FourCC("url ")) {
            std::span<const uint8_t> text = e.Rest();
            std::string url(text.begin(), std::find(text.begin(), text.end(), uint8_t(0)));
            if (url.rfind("file://", 0) == 0)
                url = url.substr(7);
            if (!url.empty() && url[0] != '/' && !self.path.empty())
                url = FolderOfPath(self.path) + "/" + url;
            media.AddDataRef(url.empty() ? SelfRef(self) : DataRef::File(url));
        } else {
            // Aliases of the platform cannot be resolved here; the data is taken to be the movie's own.
            media.AddDataRef(SelfRef(self));
        }
        return Status::Ok();
    });
}

// The channel bitmap of an AAC channel configuration of more than two channels (3: C L R, 4: C L R Cs,
// 5: C L R Ls Rs, 6: 5 and LFE, 7: 6 and Lc Rc); 0 for the others.
uint32_t AacConfigurationBitmap(uint32_t configuration) {
    constexpr uint32_t kBitmaps[] = {0, 0, 0, 0x7, 0x107, 0x37, 0x3F, 0xFF};
    return configuration < std::size(kBitmaps) ? kBitmaps[configuration] : 0;
}

// The decoder configuration inside an 'esds' box: the DecoderSpecificInfo (tag 5) of the ES descriptor.
void ReadEsds(std::span<const uint8_t> esds, SampleDescription& d) {
    FieldReader f(esds);
    f.Skip(4);
    auto readLength = [&f]() {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = f.U8();
            length = length << 7 | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return length;
    };
    while (f.ok() && f.Has(2)) {
        const uint8_t tag = f.U8();
        const uint32_t length = readLength();
        if (tag == 3) { // ES descriptor: id, flags
            f.Skip(2);
            const uint8_t flags = f.U8();
            if (flags & 0x80)
                f.Skip(2);
            if (flags & 0x40)
                f.Skip(f.U8());
            if (flags & 0x20)
                f.Skip(2);
        } else if (tag == 4) { // decoder config: object type, stream type, buffer, max and average rate
            f.Skip(1 + 1 + 3 + 4);
            d.averageBitRate = f.U32();
        } else if (tag == 5) {
            std::span<const uint8_t> config = f.Take(length);
            d.cookie.assign(config.begin(), config.end());
            // The AudioSpecificConfig's channel configuration is the stream's true channel count (an
            // MPEG-4 sample entry always says 2): 5 bits object type, 4 bits rate index (15: a 24-bit
            // rate follows), 4 bits channels.
            if (config.size() >= 2) {
                const uint32_t bits = uint32_t(config[0]) << 24 | uint32_t(config[1]) << 16 |
                                      (config.size() > 2 ? uint32_t(config[2]) << 8 : 0) |
                                      (config.size() > 3 ? config[3] : 0);
                const uint32_t rateIndex = bits >> 23 & 0xF;
                const uint32_t channels = rateIndex == 15 ? 0 : bits >> 19 & 0xF;
                if (channels >= 1 && channels <= 6)
                    d.channels = uint16_t(channels);
                else if (channels == 7)
                    d.channels = 8;
                // More than two channels: their layout is the configuration's, unless a 'chan' box says.
                if (const uint32_t bitmap = AacConfigurationBitmap(channels); bitmap != 0 && !d.channelLayout)
                    d.channelLayout = ChannelLayout{ChannelLayout::kUseChannelBitmap, bitmap, {}};
            }
            return;
        } else {
            f.Skip(length);
        }
    }
}

// A 'chan' box: version and flags, the layout tag, the channel bitmap, the number of channel
// descriptions and the descriptions (a label, flags and three coordinates each). Descriptions the box
// does not hold are not invented: the layout keeps those it has.
std::optional<ChannelLayout> ReadChannelLayout(std::span<const uint8_t> chan) {
    constexpr size_t kDescriptionBytes = 20;
    FieldReader f(chan);
    f.Skip(4);
    ChannelLayout layout;
    layout.tag = f.U32();
    layout.bitmap = f.U32();
    const uint32_t count = f.U32();
    if (!f.ok())
        return std::nullopt;
    const uint64_t held = std::min<uint64_t>(count, f.Rest().size() / kDescriptionBytes);
    for (uint64_t i = 0; i < held; ++i) {
        layout.labels.push_back(f.U32());
        f.Skip(kDescriptionBytes - 4);
    }
    return layout;
}

// An Opus decoder configuration ('dOps': version, channels, pre-skip, input rate, gain and mapping
// family, big-endian, then the mapping table of a family other than 0) as the decoder takes it: the
// identification header of Ogg Opus, little-endian. Empty when the box is too short.
Bytes OpusHeadOf(std::span<const uint8_t> dops) {
    constexpr size_t kFixedBytes = 11;
    if (dops.size() < kFixedBytes)
        return {};
    Bytes head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, dops[1]};
    auto little = [&head](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            head.push_back(uint8_t(value >> (8 * i)));
    };
    little(LoadBE16(dops.data() + 2), 2);
    little(LoadBE32(dops.data() + 4), 4);
    little(LoadBE16(dops.data() + 8), 2);
    head.insert(head.end(), dops.begin() + 10, dops.end());
    return head;
}

// The extension boxes of a sound description: a 'wave' box (with 'frma', 'enda', 'esds', 'alac'), or
// 'esds', 'alac', 'dOps', 'dfLa' directly. A 'wave' box within a 'wave' box is passed over, so that nesting
// in a damaged file cannot run the stack out.
void ReadSoundExtensions(std::span<const uint8_t> extensions, SampleDescription& d, bool inWave = false) {
    BoxIterator boxes(extensions);
    while (auto box = boxes.Next()) {
        if (box->type == FourCC("wave")) {
            if (!inWave)
                ReadSoundExtensions(box->body, d, true);
        } else if (box->type == FourCC("enda")) {
            if (box->body.size() >= 2 && LoadBE16(box->body.data()) != 0)
                d.formatFlags &= ~kFormatFlagIsBigEndian;
        } else if (box->type == FourCC("esds")) {
            ReadEsds(box->body, d);
        } else if (box->type == FourCC("alac")) {
            // The decoder takes the whole box (header, version word and the 24-byte configuration).
            if (box->body.size() >= 28) {
                const uint8_t* header = box->body.data() - 8;
                d.cookie.assign(header, box->body.data() + box->body.size());
                const uint8_t bitDepth = d.cookie[17];
                d.formatFlags = bitDepth == 16   ? 1
                                : bitDepth == 20 ? 2
                                : bitDepth == 24 ? 3
                                : bitDepth == 32 ? 4
                                                 : 0;
            }
        } else if (box->type == FourCC("dOps")) {
            d.cookie = OpusHeadOf(box->body);
        } else if (box->type == FourCC("dfLa")) {
            if (box->body.size() >= 4)
                d.cookie.assign(box->body.begin() + 4, box->body.end());
        } else if (box->type == FourCC("chan")) {
            d.channelLayout = ReadChannelLayout(box->body);
        }
    }
}

SampleDescription ReadSoundDescription(FourCC format, FieldReader& f) {
    SampleDescription d;
    d.format = format;
    d.version = f.U16();
    f.Skip(2 + 4); // revision, vendor
    d.channels = f.U16();
    d.sampleSize = f.U16();
    d.compressionId = int16_t(f.U16());
    f.Skip(2); // packet size
    d.sampleRate = f.U32() / 65536.0;
    d.formatFlags = (format == kFormatTwos || format == kFormatIn24 || format == kFormatIn32 ||
                     format == kFormatFl32 || format == kFormatFl64)
                        ? kFormatFlagIsBigEndian
                        : 0;
    if (format == kFormatFl32 || format == kFormatFl64)
        d.formatFlags |= kFormatFlagIsFloat;
    if (d.version == 1) {
        d.framesPerPacket = f.U32();
        f.Skip(4);                  // bytes per packet of one channel
        d.bytesPerPacket = f.U32(); // bytes per frame: one packet of all channels
        f.Skip(4);
    } else if (d.version == 2) {
        f.Skip(4); // size of the structure
        uint64_t rateBits = f.U64();
        std::memcpy(&d.sampleRate, &rateBits, sizeof d.sampleRate);
        d.channels = uint16_t(std::min<uint32_t>(f.U32(), 0xFFFF));
        f.Skip(4);
        d.bitsPerChannel = f.U32();
        d.sampleSize = uint16_t(d.bitsPerChannel);
        const uint32_t flags = f.U32();
        d.bytesPerPacket = f.U32();
        d.framesPerPacket = f.U32();
        if (format == kFormatLpcm)
            d.formatFlags = flags;
    }
    if (IsUncompressedSoundFormat(format)) {
        d.bitsPerChannel = d.sampleSize;
        if (format == kFormatIn24)
            d.sampleSize = d.bitsPerChannel = 24;
        if (format == kFormatIn32 || format == kFormatFl32)
            d.sampleSize = d.bitsPerChannel = 32;
        if (format == kFormatFl64)
            d.sampleSize = d.bitsPerChannel = 64;
        d.framesPerPacket = 1;
        d.bytesPerPacket = 0;
    } else if (format == kFormatIma4) {
        d.framesPerPacket = 64;
        d.bytesPerPacket = 34u * d.channels;
    } else if (format == kFormatUlaw || format == kFormatAlaw) {
        d.framesPerPacket = 1;
        d.bytesPerPacket = d.channels;
    }
    std::span<const uint8_t> rest = f.Rest();
    d.extra.assign(rest.begin(), rest.end());
    ReadSoundExtensions(rest, d);
    return d;
}

Status ReadDescriptions(std::span<const uint8_t> stsd, FourCC mediaType, Media& media) {
    return ForEachEntry(stsd, "sample description", [&](const Box& entry) {
        FieldReader e(entry.body);
        e.Skip(6);
        const uint16_t refIndex = e.U16();
        SampleDescription d;
        if (mediaType == kSoundMediaType) {
            d = ReadSoundDescription(entry.type, e);
            if (!IsPlausibleChannelCount(d.channels) || !IsPlausibleSampleRate(d.sampleRate))
                return BadMovie("sound description");
        } else {
            d.format = entry.type;
            if (mediaType == kVideoMediaType && e.Has(70)) {
                e.Skip(16);
                d.width = e.U16();
                d.height = e.U16();
                e.Skip(4 + 4 + 4 + 2);
                std::span<const uint8_t> name = e.Take(32);
                const size_t length = std::min<size_t>(name[0], 31);
                d.compressorName.assign(name.begin() + 1, name.begin() + 1 + std::ptrdiff_t(length));
                d.depth = e.U16();
            }
            std::span<const uint8_t> rest = e.Rest();
            d.extra.assign(rest.begin(), rest.end());
        }
        d.dataRefIndex = refIndex;
        if (!e.ok())
            return BadMovie("sample description");
        media.AddDescription(std::move(d));
        return Status::Ok();
    });
}

// Walks a sample table of (run length, 32-bit value) entries that follow its version, flags and entry
// count, passing over empty runs; past the table Remaining() and Value() are 0.
class SampleRunTable {
public:
    explicit SampleRunTable(std::span<const uint8_t> body) : f_(body) {
        f_.Skip(4);
        entries_ = f_.U32();
        Load();
    }
    // The value of the current sample and how many samples in a row share it.
    uint32_t Value() const { return value_; }
    uint64_t Remaining() const { return remaining_; }
    void Advance(uint64_t n) {
        while (n > 0 && remaining_ > 0) {
            const uint64_t step = std::min(n, remaining_);
            remaining_ -= step;
            n -= step;
            if (remaining_ == 0)
                Load();
        }
    }

private:
    void Load() {
        while (entries_ > 0 && f_.Has(8)) {
            --entries_;
            remaining_ = f_.U32();
            value_ = f_.U32();
            if (remaining_ > 0)
                return;
        }
        remaining_ = 0;
        value_ = 0;
    }
    FieldReader f_;
    uint32_t entries_ = 0;
    uint64_t remaining_ = 0;
    uint32_t value_ = 0;
};

// Iterates a composition offset table ('ctts'; version 1 has signed offsets); without one, and past its
// end, samples show at their decode time (offset 0).
class CompositionOffsets {
public:
    explicit CompositionOffsets(std::optional<Box> ctts)
        : runs_(ctts ? ctts->body : std::span<const uint8_t>()),
          signed_(ctts && !ctts->body.empty() && ctts->body[0] == 1) {}
    int32_t Offset() const {
        const uint32_t value = runs_.Value();
        return signed_ ? int32_t(value) : int32_t(std::min<uint32_t>(value, INT32_MAX));
    }
    // How many samples in a row share the offset; no limit where the table does not reach.
    uint64_t Remaining() const { return runs_.Remaining() > 0 ? runs_.Remaining() : UINT64_MAX; }
    void Advance(uint64_t n) { runs_.Advance(n); }

private:
    SampleRunTable runs_;
    bool signed_ = false;
};

Status ReadSampleTable(std::span<const uint8_t> stbl, Media& media) {
    std::optional<Box> stts = FindChild(stbl, FourCC("stts"));
    std::optional<Box> stsc = FindChild(stbl, FourCC("stsc"));
    std::optional<Box> stsz = FindChild(stbl, FourCC("stsz"));
    std::optional<Box> stco = FindChild(stbl, FourCC("stco"));
    std::optional<Box> co64 = FindChild(stbl, FourCC("co64"));
    if (!stts || !stsc || !stsz || (!stco && !co64))
        return media.descriptions.empty() ? Status::Ok() : BadMovie("sample table");
    FieldReader offsets(co64 ? co64->body : stco->body);
    offsets.Skip(4);
    const uint32_t chunkCount = offsets.U32();
    const size_t offsetSize = co64 ? 8 : 4;
    if (!offsets.Has(uint64_t(chunkCount) * offsetSize))
        return BadMovie("chunk offsets");
    FieldReader sizes(stsz->body);
    sizes.Skip(4);
    const uint32_t constantSize = sizes.U32();
    const uint32_t sampleCount = sizes.U32();
    if (constantSize == 0 && !sizes.Has(uint64_t(sampleCount) * 4))
        return BadMovie("sample sizes");
    FieldReader chunks(stsc->body);
    chunks.Skip(4);
    const uint32_t stscCount = chunks.U32();
    if (!chunks.Has(uint64_t(stscCount) * 12))
        return BadMovie("sample-to-chunk table");
    struct StscEntry {
        uint32_t firstChunk, samplesPerChunk, description;
    };
    std::vector<StscEntry> stscEntries(stscCount);
    for (auto& entry : stscEntries)
        entry = {chunks.U32(), chunks.U32(), chunks.U32()};
    SampleRunTable times(stts->body);
    CompositionOffsets shown(FindChild(stbl, FourCC("ctts")));
    uint64_t samplesDone = 0;
    for (size_t e = 0; e < stscEntries.size(); ++e) {
        const StscEntry& entry = stscEntries[e];
        const uint64_t lastChunk =
            e + 1 < stscEntries.size() ? uint64_t(stscEntries[e + 1].firstChunk) - 1 : chunkCount;
        // Entries go forward: one that started again at an earlier chunk would read its chunks again.
        if (entry.firstChunk == 0 || lastChunk > chunkCount ||
            (e + 1 < stscEntries.size() && stscEntries[e + 1].firstChunk < entry.firstChunk))
            return BadMovie("sample-to-chunk table");
        const SampleDescription* d = media.Description(entry.description);
        if (!d)
            return BadMovie("sample description index");
        for (uint64_t chunk = entry.firstChunk; chunk <= lastChunk; ++chunk) {
            FieldReader at(offsets.Rest().subspan(size_t(chunk - 1) * offsetSize, offsetSize));
            uint64_t offset = co64 ? at.U64() : at.U32();
            uint64_t left = entry.samplesPerChunk;
            if (samplesDone + left > kMaxSamples || (constantSize == 0 && samplesDone + left > sampleCount))
                return BadMovie("sample count");
            const uint32_t frameBytes = d->BytesPerFrame();
            while (left > 0) {
                // A sample may last 0 units (the last one of a subtitle track often does); one the table
                // gives no time at all makes the file damaged.
                if (times.Remaining() == 0)
                    return BadMovie("time-to-sample table");
                const uint32_t delta = times.Value();
                if (frameBytes != 0 || (constantSize != 0 && d->bytesPerPacket == 0)) {
                    // Uncompressed frames (their size from the description) or samples of one size.
                    const uint64_t n = std::min({left, times.Remaining(), shown.Remaining()});
                    const uint32_t size = frameBytes ? frameBytes : constantSize;
                    VELL_RETURN_IF_ERROR(AppendSamples(media, SampleRun{offset, uint32_t(n), size, delta,
                                                                        entry.description, shown.Offset()}));
                    offset += n * size;
                    left -= n;
                    samplesDone += n;
                    times.Advance(n);
                    shown.Advance(n);
                } else if (d->bytesPerPacket != 0 && d->framesPerPacket > 1 && delta == 1) {
                    // Fixed packets counted in frames: whole packets of the chunk's frames.
                    const uint64_t n = std::min(left, times.Remaining());
                    const uint64_t packets = n / d->framesPerPacket;
                    VELL_RETURN_IF_ERROR(
                        AppendSamples(media, SampleRun{offset, uint32_t(packets), d->bytesPerPacket,
                                                       d->framesPerPacket, entry.description}));
                    offset += packets * d->bytesPerPacket;
                    left -= n;
                    samplesDone += n;
                    times.Advance(n);
                } else if (constantSize != 0) {
                    // Packets of one size, as many as share a duration and an offset.
                    const uint64_t n = std::min({left, times.Remaining(), shown.Remaining()});
                    VELL_RETURN_IF_ERROR(
                        AppendSamples(media, SampleRun{offset, uint32_t(n), constantSize, delta,
                                                       entry.description, shown.Offset()}));
                    offset += n * constantSize;
                    left -= n;
                    samplesDone += n;
                    times.Advance(n);
                    shown.Advance(n);
                } else {
                    const uint32_t size = LoadBE32(sizes.Rest().data() + samplesDone * 4);
                    VELL_RETURN_IF_ERROR(AppendSamples(
                        media, SampleRun{offset, 1, size, delta, entry.description, shown.Offset()}));
                    offset += size;
                    --left;
                    ++samplesDone;
                    times.Advance(1);
                    shown.Advance(1);
                }
            }
        }
    }
    return Status::Ok();
}

Status ReadMedia(std::span<const uint8_t> mdia, const SelfData& self, Track& track) {
    auto media = std::make_shared<Media>();
    std::optional<Box> mdhd = FindChild(mdia, FourCC("mdhd"));
    std::optional<Box> hdlr = FindChild(mdia, FourCC("hdlr"));
    if (!mdhd || !hdlr)
        return BadMovie("media header");
    FieldReader h(mdhd->body);
    const uint8_t version = h.U8();
    h.Skip(3);
    media->creationTime = uint32_t(version == 1 ? h.U64() : h.U32());
    media->modificationTime = uint32_t(version == 1 ? h.U64() : h.U32());
    media->timeScale = TimeScale(h.U32());
    h.Skip(version == 1 ? 8 : 4);
    media->language = int16_t(h.U16());
    media->quality = int16_t(h.U16());
    if (!h.ok() || media->timeScale <= 0)
        return BadMovie("media header");
    FieldReader handler(hdlr->body);
    handler.Skip(8);
    media->type = FourCC(handler.U32());
    if (std::optional<Box> minf = FindChild(mdia, FourCC("minf"))) {
        if (std::optional<Box> dinf = FindChild(minf->body, FourCC("dinf"))) {
            if (std::optional<Box> dref = FindChild(dinf->body, FourCC("dref")))
                VELL_RETURN_IF_ERROR(ReadDataRefs(dref->body, self, *media));
        }
        if (media->dataRefs.empty())
            media->AddDataRef(SelfRef(self));
        if (std::optional<Box> stbl = FindChild(minf->body, FourCC("stbl"))) {
            if (std::optional<Box> stsd = FindChild(stbl->body, FourCC("stsd")))
                VELL_RETURN_IF_ERROR(ReadDescriptions(stsd->body, media->type, *media));
            VELL_RETURN_IF_ERROR(ReadSampleTable(stbl->body, *media));
        }
    }
    track.media = std::move(media);
    return Status::Ok();
}

// A track without an edit list shows its whole media from time 0; a media without samples lasts as long
// as the track header says.
void ShowWholeMedia(Track& track, TimeScale movieScale, uint64_t headerDuration) {
    const TimeValue duration = track.media->Duration() > 0
                                   ? Rescale(track.media->Duration(), track.media->timeScale, movieScale)
                                   : TimeValue(headerDuration);
    if (duration > 0)
        track.edits.push_back(Edit{duration, 0, kFixedOne});
}

// The tracks of a fragmented movie get their samples, and so their durations, from the fragments: they
// are placed on the timeline once the fragments have been read.
Status ReadTrack(std::span<const uint8_t> trak, const SelfData& self, TimeScale movieScale, bool fragmented,
                 Movie& movie) {
    Track track;
    std::optional<Box> tkhd = FindChild(trak, FourCC("tkhd"));
    std::optional<Box> mdia = FindChild(trak, FourCC("mdia"));
    if (!tkhd || !mdia)
        return BadMovie("track");
    FieldReader h(tkhd->body);
    const uint8_t version = h.U8();
    const uint32_t flags = uint32_t(h.U8()) << 16 | h.U16();
    track.enabled = (flags & 1) != 0;
    track.creationTime = uint32_t(version == 1 ? h.U64() : h.U32());
    track.modificationTime = uint32_t(version == 1 ? h.U64() : h.U32());
    track.id = h.U32();
    h.Skip(4);
    const uint64_t headerDuration = version == 1 ? h.U64() : h.U32();
    h.Skip(8);
    track.layer = int16_t(h.U16());
    h.Skip(2);
    track.volume = int16_t(h.U16());
    h.Skip(2 + 36);
    track.width = h.U32();
    track.height = h.U32();
    if (!h.ok())
        return BadMovie("track header");
    VELL_RETURN_IF_ERROR(ReadMedia(mdia->body, self, track));
    if (std::optional<Box> edts = FindChild(trak, FourCC("edts"))) {
        if (std::optional<Box> elst = FindChild(edts->body, FourCC("elst"))) {
            FieldReader e(elst->body);
            const uint8_t elstVersion = e.U8();
            e.Skip(3);
            const uint32_t count = e.U32();
            if (!e.Has(uint64_t(count) * (elstVersion == 1 ? 20 : 12)))
                return BadMovie("edit list");
            for (uint32_t i = 0; i < count; ++i) {
                Edit edit;
                edit.duration = TimeValue(elstVersion == 1 ? e.U64() : e.U32());
                edit.mediaTime = elstVersion == 1 ? TimeValue(int64_t(e.U64())) : TimeValue(int32_t(e.U32()));
                edit.rate = int32_t(e.U32());
                if (edit.duration < 0 || edit.mediaTime < -1)
                    return BadMovie("edit list");
                track.edits.push_back(edit);
            }
        }
    }
    if (track.edits.empty() && !fragmented)
        ShowWholeMedia(track, movieScale, headerDuration);
    if (std::optional<Box> tref = FindChild(trak, FourCC("tref"))) {
        BoxIterator refs(tref->body);
        while (auto ref = refs.Next()) {
            TrackReference reference{ref->type, {}};
            for (size_t i = 0; i + 4 <= ref->body.size(); i += 4)
                reference.trackIds.push_back(LoadBE32(ref->body.data() + i));
            track.references.push_back(std::move(reference));
        }
    }
    movie.tracks.push_back(std::move(track));
    return Status::Ok();
}

Result<Movie> ReadMoov(std::span<const uint8_t> moov, const SelfData& self) {
    Movie movie;
    std::optional<Box> mvhd = FindChild(moov, FourCC("mvhd"));
    if (!mvhd)
        return BadMovie("movie header");
    FieldReader h(mvhd->body);
    const uint8_t version = h.U8();
    h.Skip(3);
    movie.creationTime = uint32_t(version == 1 ? h.U64() : h.U32());
    movie.modificationTime = uint32_t(version == 1 ? h.U64() : h.U32());
    movie.timeScale = TimeScale(h.U32());
    h.Skip(version == 1 ? 8 : 4);
    movie.preferredRate = int32_t(h.U32());
    movie.preferredVolume = int16_t(h.U16());
    if (!h.ok() || movie.timeScale <= 0)
        return BadMovie("movie header");
    const bool fragmented = FindChild(moov, FourCC("mvex")).has_value();
    BoxIterator boxes(moov);
    while (auto box = boxes.Next()) {
        if (box->type == FourCC("trak"))
            VELL_RETURN_IF_ERROR(ReadTrack(box->body, self, movie.timeScale, fragmented, movie));
    }
    // A damaged box (a size running past the movie header) ends the header: what came before it is kept,
    // as long as that is a track at least.
    if (boxes.Failed() && movie.tracks.empty())
        return BadMovie("box structure");
    return movie;
}

// Reads the fragments of a fragmented movie: each 'moof' box adds samples to the sample tables of the
// tracks it names. Sample fields a track run leaves out come from its track fragment header, else from
// the movie's 'trex' defaults of the track. Sample data lies at offsets from a base: the header's
// explicit base, the fragment's first byte (with default-base-is-moof, and for the first track
// fragment), or the end of the data of the track fragment before; a run without its own offset follows
// the run before.
class FragmentReader {
public:
    // `dataSize`: the bytes of the file (or memory) the fragments lie in.
    FragmentReader(Movie& movie, std::span<const uint8_t> mvex, const SelfData& self, uint64_t dataSize)
        : movie_(movie), self_(self), dataSize_(dataSize) {
        BoxIterator boxes(mvex);
        while (auto box = boxes.Next()) {
            if (box->type != FourCC("trex"))
                continue;
            FieldReader f(box->body);
            f.Skip(4);
            const uint32_t trackId = f.U32();
            Defaults defaults{f.U32(), f.U32(), f.U32()};
            if (f.ok())
                defaults_.emplace_back(trackId, defaults);
        }
    }

    // Adds the samples of one fragment whose box starts at `offset`. Answers false when a sample's data
    // runs past the end of the file (a recording cut short): the samples from it on are left out, and
    // so are the fragments after it.
    Result<bool> Read(std::span<const uint8_t> moof, uint64_t offset) {
        headerBytes_ += moof.size();
        if (headerBytes_ > kMaxMovieHeaderBytes)
            return BadMovie("movie fragments too large");
        uint64_t previousDataEnd = offset;
        BoxIterator trafs(moof);
        while (auto traf = trafs.Next()) {
            if (traf->type != FourCC("traf"))
                continue;
            Result<bool> whole = ReadTrackFragment(traf->body, offset, previousDataEnd);
            if (!whole || !*whole)
                return whole;
        }
        return true;
    }

    // Places each track's media on the timeline. A fragmented movie's edit list may leave the duration
    // of its last edit at 0: it shows the rest of the media. A movie with no sample in any track is
    // damaged: its fragments are missing or unreadable.
    Status Finish() {
        bool anySample = false;
        for (Track& track : movie_.tracks) {
            const Media& media = *track.media;
            anySample = anySample || media.samples.SampleCount() > 0;
            if (track.edits.empty()) {
                if (const TimeValue start = StartOf(track); start > 0)
                    track.edits.push_back(Edit{start, -1, kFixedOne});
                ShowWholeMedia(track, movie_.timeScale, 0);
                continue;
            }
            // Edits name media times on the fragments' decode times, which the sample table starts at 0.
            const TimeValue firstDecodeTime = FirstDecodeTime(track.id);
            for (Edit& edit : track.edits) {
                if (edit.mediaTime > 0)
                    edit.mediaTime = std::max<TimeValue>(edit.mediaTime - firstDecodeTime, 0);
            }
            Edit& last = track.edits.back();
            if (last.duration == 0 && last.mediaTime >= 0 && last.mediaTime < media.Duration())
                last.duration = Rescale(media.Duration() - last.mediaTime, media.timeScale, movie_.timeScale);
        }
        return anySample ? Status::Ok() : BadMovie("no samples in its fragments");
    }

private:
    struct Defaults {
        uint32_t description = 1;
        uint32_t duration = 0;
        uint32_t size = 0;
    };

    Result<bool> ReadTrackFragment(std::span<const uint8_t> traf, uint64_t moofOffset,
                                   uint64_t& previousDataEnd) {
        std::optional<Box> tfhd = FindChild(traf, FourCC("tfhd"));
        if (!tfhd)
            return BadMovie("track fragment header");
        FieldReader h(tfhd->body);
        const uint32_t flags = h.U32() & 0xFFFFFF;
        const uint32_t trackId = h.U32();
        Track* track = movie_.FindTrack(trackId);
        if (!track)
            return BadMovie("track fragment");
        Defaults defaults = DefaultsOf(trackId);
        uint64_t base = (flags & kBaseIsMoof) ? moofOffset : previousDataEnd;
        if (flags & kBaseDataOffset)
            base = h.U64();
        if (flags & kDescriptionIndex)
            defaults.description = h.U32();
        if (flags & kDefaultDuration)
            defaults.duration = h.U32();
        if (flags & kDefaultSize)
            defaults.size = h.U32();
        if (!h.ok())
            return BadMovie("track fragment header");
        Media& media = *track->media;
        if (std::optional<Box> tfdt = FindChild(traf, FourCC("tfdt"))) {
            FieldReader t(tfdt->body);
            const uint8_t version = t.U8();
            t.Skip(3);
            const uint64_t decodeTime = version == 1 ? t.U64() : t.U32();
            if (t.ok() && decodeTime <= uint64_t(INT64_MAX / 2))
                FollowDecodeTime(*track, TimeValue(decodeTime));
        }
        const SampleDescription* description = media.Description(defaults.description);
        if (!description)
            return BadMovie("sample description index");
        // Data of another file cannot be checked against this one's size.
        const DataRef* ref =
            description->dataRefIndex >= 1 && description->dataRefIndex <= media.dataRefs.size()
                ? &media.dataRefs[description->dataRefIndex - 1]
                : nullptr;
        const bool inThisData = !ref || IsSelf(*ref);
        uint64_t dataEnd = base;
        BoxIterator runs(traf);
        while (auto trun = runs.Next()) {
            if (trun->type != FourCC("trun"))
                continue;
            FieldReader r(trun->body);
            const uint8_t version = r.U8();
            const uint32_t runFlags = uint32_t(r.U8()) << 16 | r.U16();
            const uint32_t count = r.U32();
            if (runFlags & kRunDataOffset)
                dataEnd = base + uint64_t(int64_t(int32_t(r.U32())));
            if (runFlags & kRunFirstSampleFlags)
                r.Skip(4);
            const size_t fieldBytes = 4u * size_t(std::popcount(runFlags & kRunSampleFields));
            if (!r.ok() || !r.Has(uint64_t(count) * fieldBytes))
                return BadMovie("track run");
            for (uint32_t i = 0; i < count;) {
                Sample sample{defaults.duration, defaults.size, 0};
                uint32_t same = 1;
                if (fieldBytes == 0) {
                    same = count - i; // every sample of the run alike
                } else {
                    if (runFlags & kRunSampleDuration)
                        sample.duration = r.U32();
                    if (runFlags & kRunSampleSize)
                        sample.size = r.U32();
                    if (runFlags & kRunSampleFlags)
                        r.Skip(4);
                    if (runFlags & kRunCompositionOffset) {
                        const uint32_t value = r.U32();
                        sample.compositionOffset =
                            version == 0 ? int32_t(std::min<uint32_t>(value, INT32_MAX)) : int32_t(value);
                    }
                }
                const uint64_t bytes = uint64_t(same) * sample.size;
                if (inThisData && (dataEnd > dataSize_ || bytes > dataSize_ - dataEnd))
                    return false;
                VELL_RETURN_IF_ERROR(
                    AddSamples(media, *description, defaults.description, dataEnd, same, sample));
                dataEnd += bytes;
                i += same;
            }
        }
        previousDataEnd = dataEnd;
        return true;
    }

    struct Sample {
        uint32_t duration;
        uint32_t size;
        int32_t compositionOffset;
    };

    // `count` samples alike, one after the other from `offset`. A fragment's sample of an uncompressed
    // sound holds many frames, where the sample table holds one sample per frame, each lasting its share
    // of the sample's duration.
    static Status AddSamples(Media& media, const SampleDescription& d, uint32_t index, uint64_t offset,
                             uint32_t count, const Sample& sample) {
        SampleRun run{offset, count, sample.size, sample.duration, index, sample.compositionOffset};
        uint64_t samples = count;
        const uint32_t frameBytes = d.BytesPerFrame();
        if (frameBytes != 0 && sample.size > frameBytes && sample.size % frameBytes == 0) {
            const uint32_t frames = sample.size / frameBytes;
            samples = uint64_t(count) * frames;
            run.size = frameBytes;
            run.duration = sample.duration % frames == 0 ? sample.duration / frames : 1;
        }
        if (media.samples.SampleCount() + samples > kMaxSamples)
            return BadMovie("sample count");
        run.count = uint32_t(samples);
        return AppendSamples(media, run);
    }

    // Where a track's samples lie in time, from the decode times the fragments give.
    struct Timeline {
        uint32_t trackId = 0;
        TimeValue offset = 0; // decode time - media time
        TimeValue start = 0;  // decode time of the first sample, when it came with a fragment
    };

    // A fragment that starts later than the samples before it end leaves a gap: the sample before it
    // lasts until it starts (a muxer may give that sample no duration and leave it to the next decode
    // time). The first fragment's decode time sets where the track starts.
    void FollowDecodeTime(Track& track, TimeValue decodeTime) {
        SampleTable& samples = track.media->samples;
        auto known = std::find_if(timelines_.begin(), timelines_.end(),
                                  [&](const Timeline& t) { return t.trackId == track.id; });
        if (known == timelines_.end()) {
            const TimeValue end = samples.Duration();
            timelines_.push_back(Timeline{track.id, decodeTime - end, end == 0 ? decodeTime : 0});
            return;
        }
        const TimeValue gap = decodeTime - known->offset - samples.Duration();
        if (gap > 0 && gap <= TimeValue(UINT32_MAX))
            samples.LengthenLastSample(uint32_t(gap));
    }

    // The decode time of a track's first sample when it came with a fragment (media units), else 0.
    TimeValue FirstDecodeTime(uint32_t trackId) const {
        for (const Timeline& timeline : timelines_) {
            if (timeline.trackId == trackId)
                return timeline.start;
        }
        return 0;
    }

    // The start of a track on the timeline (movie units): its first decode time, less the earliest of
    // all tracks that have samples.
    TimeValue StartOf(const Track& track) const {
        auto startOf = [&](const Track& t) {
            return Rescale(FirstDecodeTime(t.id), t.media->timeScale, movie_.timeScale);
        };
        TimeValue earliest = INT64_MAX;
        for (const Track& t : movie_.tracks) {
            if (t.media->samples.SampleCount() > 0)
                earliest = std::min(earliest, startOf(t));
        }
        return earliest == INT64_MAX ? 0 : startOf(track) - earliest;
    }

    Defaults DefaultsOf(uint32_t trackId) const {
        for (const auto& [id, defaults] : defaults_) {
            if (id == trackId)
                return defaults;
        }
        return Defaults();
    }

    bool IsSelf(const DataRef& ref) const {
        return self_.bytes ? ref.kind == DataRef::Kind::kMemory && ref.bytes == self_.bytes
                           : ref.kind == DataRef::Kind::kFile && ref.path == self_.path;
    }

    // Track fragment header flags.
    static constexpr uint32_t kBaseDataOffset = 0x1;
    static constexpr uint32_t kDescriptionIndex = 0x2;
    static constexpr uint32_t kDefaultDuration = 0x8;
    static constexpr uint32_t kDefaultSize = 0x10;
    static constexpr uint32_t kBaseIsMoof = 0x20000;
    // Track run flags.
    static constexpr uint32_t kRunDataOffset = 0x1;
    static constexpr uint32_t kRunFirstSampleFlags = 0x4;
    static constexpr uint32_t kRunSampleDuration = 0x100;
    static constexpr uint32_t kRunSampleSize = 0x200;
    static constexpr uint32_t kRunSampleFlags = 0x400;
    static constexpr uint32_t kRunCompositionOffset = 0x800;
    static constexpr uint32_t kRunSampleFields =
        kRunSampleDuration | kRunSampleSize | kRunSampleFlags | kRunCompositionOffset;

    Movie& movie_;
    const SelfData& self_;
    uint64_t dataSize_;
    std::vector<std::pair<uint32_t, Defaults>> defaults_;
    std::vector<Timeline> timelines_;
    uint64_t headerBytes_ = 0;
};

// A box at the top level of a file.
struct FileBox {
    FourCC type;
    uint64_t at = 0;   // its first byte
    uint64_t size = 0; // with its header
    uint64_t headerSize = 0;
};

// The box at `at`; none at the end of the file; -2010 for a header whose size runs past the file's end,
// except a movie header's: cut short at the end of the file, it ends there, and what was cut off its end
// reads as a damaged last box within it.
Result<std::optional<FileBox>> ReadFileBox(int fd, uint64_t at, uint64_t fileSize) {
    if (at > fileSize || fileSize - at < 8)
        return std::optional<FileBox>();
    uint8_t header[16] = {};
    const size_t headerBytes = size_t(std::min<uint64_t>(16, fileSize - at));
    if (!PreadAll(fd, std::span(header, headerBytes), at).Complete(headerBytes))
        return Status(err::kIOError);
    FileBox box{FourCC(LoadBE32(header + 4)), at, LoadBE32(header), 8};
    if (box.size == 1) {
        if (headerBytes < 16)
            return BadMovie("box structure");
        box.size = LoadBE64(header + 8);
        box.headerSize = 16;
    } else if (box.size == 0) {
        box.size = fileSize - at;
    }
    if (box.type == FourCC("moov") && box.size > fileSize - at)
        box.size = fileSize - at;
    if (box.size < box.headerSize || box.size > fileSize - at)
        return BadMovie("box structure");
    return std::optional<FileBox>(box);
}

Result<Bytes> ReadBoxBody(int fd, const FileBox& box) {
    Bytes body(size_t(box.size - box.headerSize));
    if (!PreadAll(fd, body, box.at + box.headerSize).Complete(body.size()))
        return Status(err::kIOError);
    return body;
}

// The bytes from a box header on (at `offset`) as a movie header that runs past their end; none for
// another box.
std::optional<Box> CutMovieHeader(std::span<const uint8_t> rest, size_t offset) {
    if (rest.size() < 8 || FourCC(LoadBE32(rest.data() + 4)) != FourCC("moov"))
        return std::nullopt;
    const size_t header = LoadBE32(rest.data()) == 1 ? 16 : 8;
    if (rest.size() < header)
        return std::nullopt;
    return Box{FourCC("moov"), rest.subspan(header), offset};
}

} // namespace

bool LooksLikeMovieFile(std::span<const uint8_t> head) {
    if (head.size() < 8)
        return false;
    const FourCC type(LoadBE32(head.data() + 4));
    return type == FourCC("ftyp") || type == FourCC("moov") || type == FourCC("mdat") ||
           type == FourCC("wide") || type == FourCC("free") || type == FourCC("skip");
}

FourCC MovieFileBrand(std::span<const uint8_t> head) {
    if (head.size() < 12 || FourCC(LoadBE32(head.data() + 4)) != FourCC("ftyp"))
        return FourCC();
    return FourCC(LoadBE32(head.data() + 8));
}

Result<Movie> ReadMovieBytes(std::shared_ptr<const Bytes> bytes) {
    BoxIterator boxes(*bytes);
    std::optional<Box> moov;
    while ((moov = boxes.Next()) && moov->type != FourCC("moov")) {
    }
    // A movie header cut short at the end of the bytes ends there, as in a file.
    if (!moov && boxes.Failed())
        moov = CutMovieHeader(boxes.Remaining(), bytes->size() - boxes.Remaining().size());
    if (!moov)
        return BadMovie("no movie header");
    const SelfData self{{}, bytes};
    Result<Movie> movie = ReadMoov(moov->body, self);
    std::optional<Box> mvex = FindChild(moov->body, FourCC("mvex"));
    if (!movie || !mvex)
        return movie;
    FragmentReader fragments(*movie, mvex->body, self, bytes->size());
    while (auto box = boxes.Next()) {
        if (box->type != FourCC("moof"))
            continue;
        Result<bool> whole = fragments.Read(box->body, box->offset);
        if (!whole)
            return whole.status();
        if (!*whole)
            break;
    }
    VELL_RETURN_IF_ERROR(fragments.Finish());
    return movie;
}

Result<Movie> ReadMovieFile(const std::string& path) {
    Result<OpenedFile> file = OpenForReading(path);
    if (!file)
        return file.status();
    const int fd = file->fd.Get();
    const uint64_t fileSize = uint64_t(file->info.st_size);
    std::optional<FileBox> moovBox;
    for (uint64_t at = 0;; at += moovBox->size) {
        Result<std::optional<FileBox>> box = ReadFileBox(fd, at, fileSize);
        if (!box)
            return box.status();
        if (!*box)
            return BadMovie("no movie header");
        moovBox = **box;
        if (moovBox->type == FourCC("moov"))
            break;
    }
    if (moovBox->size - moovBox->headerSize > kMaxMovieHeaderBytes)
        return BadMovie("movie header too large");
    Result<Bytes> moov = ReadBoxBody(fd, *moovBox);
    if (!moov)
        return moov.status();
    const SelfData self{path, nullptr};
    Result<Movie> movie = ReadMoov(*moov, self);
    std::optional<Box> mvex = FindChild(*moov, FourCC("mvex"));
    if (!movie || !mvex)
        return movie;
    FragmentReader fragments(*movie, mvex->body, self, fileSize);
    for (uint64_t at = moovBox->at + moovBox->size;;) {
        // The fragments end at the last whole box: a recording cut short leaves a part of one.
        Result<std::optional<FileBox>> box = ReadFileBox(fd, at, fileSize);
        if (!box && box.status().code() != err::kInvalidMovie)
            return box.status();
        if (!box || !*box)
            break;
        if ((*box)->type == FourCC("moof")) {
            if ((*box)->size - (*box)->headerSize > kMaxMovieHeaderBytes)
                return BadMovie("movie fragments too large");
            Result<Bytes> moof = ReadBoxBody(fd, **box);
            if (!moof)
                return moof.status();
            Result<bool> whole = fragments.Read(*moof, (*box)->at);
            if (!whole)
                return whole.status();
            if (!*whole)
                break;
        }
        at += (*box)->size;
    }
    VELL_RETURN_IF_ERROR(fragments.Finish());
    return movie;
}

} // namespace vell::media
