// Reading the movie format: 'moov' into the model.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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

Status BadMovie(const char* what) {
    return Status(err::kInvalidMovie, std::string("The movie file is damaged: ") + what + ".");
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

// The extension boxes of a sound description: a 'wave' box (with 'frma', 'enda', 'esds', 'alac'), or
// 'esds', 'alac', 'dfLa' directly. A 'wave' box within a 'wave' box is passed over, so that nesting in a
// damaged file cannot run the stack out.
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
            if (d.channels == 0 || !IsPlausibleSampleRate(d.sampleRate))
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

// Iterates a time-to-sample table.
class TimeToSample {
public:
    explicit TimeToSample(std::span<const uint8_t> stts) : f_(stts) {
        f_.Skip(4);
        entries_ = f_.U32();
        Load();
    }
    // The duration of the current sample and how many samples in a row share it (0 past the table).
    uint32_t Delta() const { return delta_; }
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
            delta_ = f_.U32();
            if (remaining_ > 0)
                return;
        }
        remaining_ = 0;
        delta_ = 0;
    }
    FieldReader f_;
    uint32_t entries_ = 0;
    uint64_t remaining_ = 0;
    uint32_t delta_ = 0;
};

// Iterates a composition offset table ('ctts'; version 1 has signed offsets); without one every sample
// has offset 0.
class CompositionOffsets {
public:
    explicit CompositionOffsets(std::optional<Box> ctts)
        : f_(ctts ? ctts->body : std::span<const uint8_t>()) {
        present_ = ctts.has_value();
        const uint8_t version = f_.U8();
        signed_ = version == 1;
        f_.Skip(3);
        entries_ = f_.U32();
        Load();
    }
    int32_t Offset() const { return offset_; }
    // How many samples in a row share the offset; no limit without a table.
    uint64_t Remaining() const { return present_ ? remaining_ : UINT64_MAX; }
    void Advance(uint64_t n) {
        while (present_ && n > 0 && remaining_ > 0) {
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
            const uint32_t value = f_.U32();
            offset_ = signed_ ? int32_t(value) : int32_t(std::min<uint32_t>(value, INT32_MAX));
            if (remaining_ > 0)
                return;
        }
        // Samples past the table show at their decode time.
        remaining_ = present_ ? UINT64_MAX : 0;
        offset_ = 0;
    }
    FieldReader f_;
    bool present_ = false;
    bool signed_ = false;
    uint32_t entries_ = 0;
    uint64_t remaining_ = 0;
    int32_t offset_ = 0;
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
    TimeToSample times(stts->body);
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
                const uint32_t delta = times.Delta();
                if (delta == 0)
                    return BadMovie("time-to-sample table");
                if (frameBytes != 0 || (constantSize != 0 && d->bytesPerPacket == 0)) {
                    // Uncompressed frames (their size from the description) or samples of one size.
                    const uint64_t n = std::min({left, times.Remaining(), shown.Remaining()});
                    const uint32_t size = frameBytes ? frameBytes : constantSize;
                    media.samples.Append(
                        SampleRun{offset, uint32_t(n), size, delta, entry.description, shown.Offset()});
                    offset += n * size;
                    left -= n;
                    samplesDone += n;
                    times.Advance(n);
                    shown.Advance(n);
                } else if (d->bytesPerPacket != 0 && d->framesPerPacket > 1 && delta == 1) {
                    // Fixed packets counted in frames: whole packets of the chunk's frames.
                    const uint64_t n = std::min(left, times.Remaining());
                    const uint64_t packets = n / d->framesPerPacket;
                    media.samples.Append(SampleRun{offset, uint32_t(packets), d->bytesPerPacket,
                                                   d->framesPerPacket, entry.description});
                    offset += packets * d->bytesPerPacket;
                    left -= n;
                    samplesDone += n;
                    times.Advance(n);
                } else if (constantSize != 0) {
                    // Packets of one size, as many as share a duration and an offset.
                    const uint64_t n = std::min({left, times.Remaining(), shown.Remaining()});
                    media.samples.Append(SampleRun{offset, uint32_t(n), constantSize, delta,
                                                   entry.description, shown.Offset()});
                    offset += n * constantSize;
                    left -= n;
                    samplesDone += n;
                    times.Advance(n);
                    shown.Advance(n);
                } else {
                    const uint32_t size = LoadBE32(sizes.Rest().data() + samplesDone * 4);
                    media.samples.Append(
                        SampleRun{offset, 1, size, delta, entry.description, shown.Offset()});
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

Status ReadTrack(std::span<const uint8_t> trak, const SelfData& self, TimeScale movieScale, Movie& movie) {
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
    if (track.edits.empty()) {
        const TimeValue duration = track.media->Duration() > 0
                                       ? Rescale(track.media->Duration(), track.media->timeScale, movieScale)
                                       : TimeValue(headerDuration);
        if (duration > 0)
            track.edits.push_back(Edit{duration, 0, kFixedOne});
    }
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
    BoxIterator boxes(moov);
    while (auto box = boxes.Next()) {
        if (box->type == FourCC("trak"))
            VELL_RETURN_IF_ERROR(ReadTrack(box->body, self, movie.timeScale, movie));
    }
    if (boxes.Failed())
        return BadMovie("box structure");
    return movie;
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
    std::optional<Box> moov = FindChild(*bytes, FourCC("moov"));
    if (!moov)
        return BadMovie("no movie header");
    return ReadMoov(moov->body, SelfData{{}, bytes});
}

Result<Movie> ReadMovieFile(const std::string& path) {
    Result<OpenedFile> file = OpenForReading(path);
    if (!file)
        return file.status();
    const UniqueFd& fd = file->fd;
    const struct stat& info = file->info;
    const uint64_t fileSize = uint64_t(info.st_size);
    uint64_t at = 0;
    while (at + 8 <= fileSize) {
        uint8_t header[16] = {};
        const size_t headerBytes = size_t(std::min<uint64_t>(16, fileSize - at));
        if (!PreadAll(fd.Get(), std::span(header, headerBytes), at).Complete(headerBytes))
            return Status(err::kIOError);
        uint64_t size = LoadBE32(header);
        uint64_t headerSize = 8;
        if (size == 1) {
            size = LoadBE64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        if (size < headerSize || size > fileSize - at)
            return BadMovie("box structure");
        if (FourCC(LoadBE32(header + 4)) == FourCC("moov")) {
            if (size - headerSize > kMaxMovieHeaderBytes)
                return BadMovie("movie header too large");
            Bytes moov(size_t(size - headerSize));
            if (!PreadAll(fd.Get(), moov, at + headerSize).Complete(moov.size()))
                return Status(err::kIOError);
            return ReadMoov(moov, SelfData{path, nullptr});
        }
        at += size;
    }
    return BadMovie("no movie header");
}

} // namespace vell::media
