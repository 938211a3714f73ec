// Writing the movie format: an 'ftyp', the 'mdat' with the copied samples, then the 'moov'.
#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>

#include <unistd.h>

#include "base/byte_order.h"
#include "base/file_errors.h"
#include "base/io.h"
#include "media/framework/box_writer.h"
#include "media/framework/media_data.h"
#include "media/framework/movie_file.h"
#include "media/framework/output_file.h"
#include "media/framework/sound_formats.h"

namespace vell::media {
namespace {

// The most bytes read and appended at once when copying a run's samples, and the upper bound on
// WriteSoundMovieFile's fill buffer.
constexpr size_t kCopyBlock = 1 << 20;
// The room a sound movie's tail is given at most per try when it does not fit, and the tries: the tail
// of one sound track is well under a kilobyte, and a file system frees whole blocks.
constexpr uint64_t kTailRoom = 16384;
constexpr int kTailRoomTries = 4;

// Adds a fixed offset to the current Unix time and keeps the low 32 bits; the header writers use
// it wherever a creation or modification time is zero.
uint32_t Now1904() {
    return uint32_t(int64_t(std::time(nullptr)) + 2082844800LL);
}

// A media as it is written: its data references and its runs with their new offsets.
struct WrittenMedia {
    std::vector<DataRef> refs; // kMemory with no bytes stands for the movie file itself
    std::vector<SampleDescription> descriptions;
    std::vector<SampleRun> runs;
};

// A written self reference is a default DataRef; any two of them count as the same reference,
// while other references match by path.
bool IsSelf(const DataRef& ref) {
    return ref.kind == DataRef::Kind::kMemory && !ref.bytes;
}

} // namespace

// Outside the file's unnamed namespace: a SoundMovieWriter's file, a member type, holds one.
class MdatWriter {
public:
    // Tracks the file offset where the next appended byte lands; start is where sample data
    // begins, just past the 16-byte 'mdat' header.
    explicit MdatWriter(int fd, uint64_t start) : fd_(fd), position_(start) {}
    // A failed append leaves the file as it was before it, so that it can still be finished.
    Status Append(std::span<const uint8_t> bytes) {
        // On a short or failed write, the file is cut back to the position before this append, so
        // a partial block never stays behind; position_ advances only on success.
        if (const IoOutcome written = WriteAll(fd_, bytes); !written.Complete(bytes.size())) {
            VELL_RETURN_IF_ERROR(TruncateTo(position_));
            return WriteError(written.error, "Could not write the movie file.");
        }
        position_ += bytes.size();
        return Status::Ok();
    }
    uint64_t Position() const { return position_; }
    // Ends the file at the position (no further than it came), where the next bytes go.
    Status TruncateTo(uint64_t position) {
        // Both the end of the file and the descriptor's offset are moved, since later appends and
        // the 'moov' write go to the current offset.
        if (::ftruncate(fd_, off_t(position)) != 0 ||
            ::lseek(fd_, off_t(position), SEEK_SET) != off_t(position))
            return WriteError(errno, "Could not write the movie file.");
        position_ = position;
        return Status::Ok();
    }

private:
    int fd_;
    uint64_t position_;
};

namespace {

// Copies into the 'mdat' the samples of each run whose reference is copied and rewrites those
// runs' offsets to where they landed; runs of kept external references keep their offsets. It also
// renumbers the descriptions to a compacted list of written references. Fails when a run names a
// missing description or a read or append fails.
Result<WrittenMedia> PlaceMediaData(const Media& media, MovieStorage storage, MdatWriter& mdat) {
    WrittenMedia written;
    written.descriptions = media.descriptions;
    // Each original data reference maps to one written reference.
    std::map<uint16_t, uint16_t> refMap;
    // An index of 0 or past the end has no reference to keep, so its samples are copied;
    // self-contained storage copies every valid reference too, other storage only memory
    // references.
    auto copies = [&](uint16_t refIndex) {
        if (refIndex == 0 || refIndex > media.dataRefs.size())
            return true;
        return storage == MovieStorage::kSelfContained ||
               media.dataRefs[refIndex - 1].kind == DataRef::Kind::kMemory;
    };
    for (SampleDescription& d : written.descriptions) {
        const uint16_t original = d.dataRefIndex;
        auto found = refMap.find(original);
        if (found == refMap.end()) {
            // A copied reference becomes a self reference, which points into the movie file.
            DataRef ref = copies(original) ? DataRef() : media.dataRefs[original - 1];
            uint16_t index = 0;
            for (size_t i = 0; i < written.refs.size(); ++i) {
                const DataRef& w = written.refs[i];
                // Reuses an already written reference of the same identity, so two originals that
                // both resolve to the movie file, or to the same path, share one entry.
                if ((IsSelf(ref) && IsSelf(w)) || (!IsSelf(ref) && !IsSelf(w) && w.path == ref.path))
                    index = uint16_t(i + 1);
            }
            if (index == 0) {
                written.refs.push_back(ref);
                index = uint16_t(written.refs.size());
            }
            // refMap resolves each original index once, however many descriptions share it.
            found = refMap.emplace(original, index).first;
        }
        d.dataRefIndex = found->second;
    }
    MediaDataReader reader(media);
    Bytes block;
    // run is a copy, so its offset can be rewritten for the written table without touching the
    // media.
    for (SampleRun run : media.samples.Runs()) {
        const SampleDescription* d = media.Description(run.description);
        if (!d)
            return Status(err::kInvalidSampleDescriptionIndex);
        if (copies(d->dataRefIndex)) {
            const uint64_t total = uint64_t(run.count) * run.size;
            const uint64_t newOffset = mdat.Position();
            const DataRef* ref = d->dataRefIndex >= 1 && d->dataRefIndex <= media.dataRefs.size()
                                     ? &media.dataRefs[d->dataRefIndex - 1]
                                     : nullptr;
            // The bounds check avoids overflow by comparing total with the bytes left after the
            // offset; otherwise the reader is used.
            if (ref && ref->kind == DataRef::Kind::kMemory && ref->bytes &&
                run.offset <= ref->bytes->size() && total <= ref->bytes->size() - run.offset) {
                // Bytes in memory go straight into the file.
                VELL_RETURN_IF_ERROR(mdat.Append(std::span(ref->bytes->data() + run.offset, size_t(total))));
                run.offset = newOffset;
                written.runs.push_back(run);
                continue;
            }
            // Copies through the reader in blocks: a run of 3000 samples of 1000 bytes goes as
            // 1048576, 1048576 and 902848 bytes.
            for (uint64_t done = 0; done < total;) {
                const size_t n = size_t(std::min<uint64_t>(kCopyBlock, total - done));
                block.resize(n);
                VELL_RETURN_IF_ERROR(reader.Read(run.description, run.offset + done, block));
                VELL_RETURN_IF_ERROR(mdat.Append(block));
                done += n;
            }
            // newOffset was taken before any block was appended, so it is the run's first byte in
            // the file.
            run.offset = newOffset;
        }
        written.runs.push_back(run);
    }
    return written;
}

void WriteMatrix(BoxWriter& w) {
    const uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint32_t v : matrix)
        w.U32(v);
}

// Writes the sound part of a description after the common fields: version 1, with four extra
// 32-bit fields, only for compressed formats with a known frames-per-packet.
void WriteSoundDescription(BoxWriter& w, const SampleDescription& d) {
    const bool compressed = !IsUncompressedSoundFormat(d.format);
    const bool version1 = compressed && d.framesPerPacket > 0;
    w.U16(version1 ? 1 : 0);
    w.U16(0);
    w.U32(0);
    w.U16(d.channels);
    // A zero sample size is written as 16.
    w.U16(d.sampleSize ? d.sampleSize : 16);
    // Compressed formats write -1 when bytesPerPacket is set and -2 otherwise; uncompressed ones
    // write 0.
    w.U16(uint16_t(compressed ? (d.bytesPerPacket ? -1 : -2) : 0));
    w.U16(0);
    // The rate is 16.16 fixed point rounded to nearest: 44100 becomes 2890137600. Rates of 65535
    // and above do not fit and are written as 0.
    const double rate = d.sampleRate < 65535 ? d.sampleRate : 0;
    w.U32(uint32_t(rate * 65536.0 + 0.5));
    if (version1) {
        w.U32(d.framesPerPacket);
        // Bytes per packet for one channel, or 0 when there are no channels to divide by.
        w.U32(d.channels ? d.bytesPerPacket / d.channels : 0);
        w.U32(d.bytesPerPacket);
        w.U32(2);
    }
    w.Bytes(d.extra);
}

// Builds 'stbl' from the written runs, so every table follows the order of written.runs and its
// rewritten offsets, with each run as one chunk.
void WriteSampleTable(BoxWriter& w, const Media& media, const WrittenMedia& written) {
    w.Begin(FourCC("stbl"));
    w.BeginFull(FourCC("stsd"), 0, 0);
    w.U32(uint32_t(written.descriptions.size()));
    for (const SampleDescription& d : written.descriptions) {
        w.Begin(d.format);
        w.Zeros(6);
        w.U16(d.dataRefIndex);
        if (media.type == kSoundMediaType)
            WriteSoundDescription(w, d);
        else
            w.Bytes(d.extra);
        w.End();
    }
    w.End();
    // Time to sample.
    std::vector<std::pair<uint32_t, uint32_t>> times;
    // Neighbouring runs of equal duration merge: counts 10 and 5 at duration 1, then 3 at duration
    // 2, give entries (15, 1) and (3, 2).
    for (const SampleRun& run : written.runs) {
        if (!times.empty() && times.back().second == run.duration)
            times.back().first += run.count;
        else
            times.emplace_back(run.count, run.duration);
    }
    w.BeginFull(FourCC("stts"), 0, 0);
    w.U32(uint32_t(times.size()));
    for (auto [count, duration] : times)
        w.U32(count), w.U32(duration);
    w.End();
    // One chunk per run.
    w.BeginFull(FourCC("stsc"), 0, 0);
    std::vector<std::array<uint32_t, 3>> chunks;
    // A new entry starts only when the samples per chunk or the description changes; first-chunk
    // numbers are 1-based, so run counts 100, 100, 50 give (1, 100) and (3, 50).
    for (size_t i = 0; i < written.runs.size(); ++i) {
        const SampleRun& run = written.runs[i];
        if (chunks.empty() || chunks.back()[1] != run.count || chunks.back()[2] != run.description)
            chunks.push_back({uint32_t(i + 1), run.count, run.description});
    }
    w.U32(uint32_t(chunks.size()));
    for (auto& c : chunks)
        w.U32(c[0]), w.U32(c[1]), w.U32(c[2]);
    w.End();
    bool sameSize = true;
    uint64_t sampleCount = 0;
    for (const SampleRun& run : written.runs) {
        sameSize = sameSize && run.size == written.runs.front().size;
        sampleCount += run.count;
    }
    w.BeginFull(FourCC("stsz"), 0, 0);
    // When every run has the same sample size, only that size and the count are written; with no
    // runs both fields are 0.
    w.U32(sameSize && !written.runs.empty() ? written.runs.front().size : 0);
    w.U32(uint32_t(sampleCount));
    if (!sameSize) {
        for (const SampleRun& run : written.runs) {
            for (uint32_t i = 0; i < run.count; ++i)
                w.U32(run.size);
        }
    }
    w.End();
    bool large = false;
    for (const SampleRun& run : written.runs)
        large = large || run.offset + uint64_t(run.count) * run.size > UINT32_MAX;
    w.BeginFull(large ? FourCC("co64") : FourCC("stco"), 0, 0);
    w.U32(uint32_t(written.runs.size()));
    for (const SampleRun& run : written.runs) {
        if (large)
            w.U64(run.offset);
        else
            w.U32(uint32_t(run.offset));
    }
    w.End();
    w.End();
}

// A header box's version: 1 (64-bit times and durations) when a duration does not fit 32 bits, else 0.
uint8_t HeaderVersion(uint64_t duration) {
    return duration > UINT32_MAX ? 1 : 0;
}

// A header's creation and modification times, and its duration, in the width of the header's version.
void WriteTimes(BoxWriter& w, uint8_t version, uint32_t created, uint32_t modified) {
    if (version == 1)
        w.U64(created), w.U64(modified);
    else
        w.U32(created), w.U32(modified);
}

void WriteDuration(BoxWriter& w, uint8_t version, uint64_t duration) {
    if (version == 1)
        w.U64(duration);
    else
        w.U32(uint32_t(duration));
}

// Writes one 'trak' nested as trak > tkhd, tref, edts, mdia > mdhd, hdlr, minf > media header,
// dinf, stbl; each Begin is closed by the End at the same depth, so an added box needs its own
// matching pair.
void WriteTrack(BoxWriter& w, const Track& track, const WrittenMedia& written) {
    const Media& media = *track.media;
    const uint32_t now = Now1904();
    w.Begin(FourCC("trak"));
    const uint64_t trackDuration = uint64_t(track.Duration());
    const uint8_t trackVersion = HeaderVersion(trackDuration);
    // Flag bit 1 follows track.enabled; the other two bits are always set.
    w.BeginFull(FourCC("tkhd"), trackVersion, (track.enabled ? 1u : 0u) | 2u | 4u);
    // Zero times fall back to the current time.
    WriteTimes(w, trackVersion, track.creationTime ? track.creationTime : now,
               track.modificationTime ? track.modificationTime : now);
    w.U32(track.id);
    w.U32(0);
    WriteDuration(w, trackVersion, trackDuration);
    w.Zeros(8);
    w.U16(uint16_t(track.layer));
    w.U16(0);
    w.U16(uint16_t(track.volume));
    w.U16(0);
    WriteMatrix(w);
    w.U32(track.width);
    w.U32(track.height);
    w.End();
    if (!track.references.empty()) {
        w.Begin(FourCC("tref"));
        for (const TrackReference& reference : track.references) {
            w.Begin(reference.type);
            for (uint32_t id : reference.trackIds)
                w.U32(id);
            w.End();
        }
        w.End();
    }
    // The edit list is written even when the track has no edits, then with a count of 0.
    w.Begin(FourCC("edts"));
    // Version 1 when an edit's duration or media time does not fit 32 bits.
    const bool wideEdits = std::any_of(track.edits.begin(), track.edits.end(), [](const Edit& edit) {
        return uint64_t(edit.duration) > UINT32_MAX || edit.mediaTime < INT32_MIN ||
               edit.mediaTime > INT32_MAX;
    });
    w.BeginFull(FourCC("elst"), wideEdits ? 1 : 0, 0);
    w.U32(uint32_t(track.edits.size()));
    for (const Edit& edit : track.edits) {
        if (wideEdits) {
            w.U64(uint64_t(edit.duration));
            w.U64(uint64_t(int64_t(edit.mediaTime)));
        } else {
            w.U32(uint32_t(edit.duration));
            // A negative media time such as -1 keeps its two's complement bits, giving 0xFFFFFFFF
            // in the narrow form.
            w.U32(uint32_t(int32_t(edit.mediaTime)));
        }
        w.U32(uint32_t(edit.rate));
    }
    w.End();
    w.End();
    w.Begin(FourCC("mdia"));
    const uint64_t mediaDuration = uint64_t(media.Duration());
    const uint8_t mediaVersion = HeaderVersion(mediaDuration);
    w.BeginFull(FourCC("mdhd"), mediaVersion, 0);
    WriteTimes(w, mediaVersion, media.creationTime ? media.creationTime : now,
               media.modificationTime ? media.modificationTime : now);
    w.U32(uint32_t(media.timeScale));
    WriteDuration(w, mediaVersion, mediaDuration);
    w.U16(uint16_t(media.language));
    w.U16(uint16_t(media.quality));
    w.End();
    w.BeginFull(FourCC("hdlr"), 0, 0);
    w.Code(FourCC("mhlr"));
    // The handler's subtype is the media type, followed by 12 zero bytes and a single zero byte
    // for an empty name.
    w.Code(media.type);
    w.Zeros(12);
    w.U8(0);
    w.End();
    w.Begin(FourCC("minf"));
    // Sound media take an 'smhd'; every other written type takes a 'gmhd' holding a 'gmin'.
    if (media.type == kSoundMediaType) {
        w.BeginFull(FourCC("smhd"), 0, 0);
        w.U32(0);
        w.End();
    } else {
        w.Begin(FourCC("gmhd"));
        w.BeginFull(FourCC("gmin"), 0, 0);
        w.U16(0x40);
        w.U16(0x8000), w.U16(0x8000), w.U16(0x8000);
        w.U32(0);
        w.End();
        w.End();
    }
    w.Begin(FourCC("dinf"));
    w.BeginFull(FourCC("dref"), 0, 0);
    // The order of written.refs matches the dataRefIndex values set by PlaceMediaData, so the
    // entries must not be reordered.
    w.U32(uint32_t(written.refs.size()));
    for (const DataRef& ref : written.refs) {
        // A self reference sets flag 1 and carries no URL; others carry a file URL of the path,
        // written with its terminating zero byte (size + 1).
        w.BeginFull(FourCC("url "), 0, IsSelf(ref) ? 1 : 0);
        if (!IsSelf(ref)) {
            const std::string url = "file://" + ref.path;
            w.Bytes(std::span(reinterpret_cast<const uint8_t*>(url.data()), url.size() + 1));
        }
        w.End();
    }
    w.End();
    w.End();
    WriteSampleTable(w, media, written);
    w.End();
    w.End();
    w.End();
}

} // namespace

namespace {

// The size of the 'ftyp' WriteHead writes: an 8-byte box header and three 4-byte fields; a
// header-current 'moov' is written right after it.
constexpr uint64_t kFileTypeBytes = 20;
// The room kept for the 'moov' of a sound movie whose header is kept current: that of one sound track
// is well under a kilobyte.
constexpr uint32_t kHeaderRoom = 4096;

// The start of every file: 'ftyp', then an 'mdat' header with a 64-bit size filled in at the end. With
// `headerRoom` a 'free' box of that size comes first, and the 'mdat' header is an 8-byte 'free' and
// an 'mdat' that runs to the end of the file, until its size is known. Answers where the 'mdat' starts.
Result<uint64_t> WriteHead(int fd, uint32_t headerRoom = 0) {
    BoxWriter head;
    head.Begin(FourCC("ftyp"));
    head.Code(FourCC("qt  "));
    head.U32(0x20050300);
    head.Code(FourCC("qt  "));
    head.End();
    if (headerRoom != 0) {
        head.U32(headerRoom);
        head.Code(FourCC("free"));
        // headerRoom counts its own 8-byte box header, so only headerRoom - 8 zeros follow.
        head.Zeros(headerRoom - 8);
        head.U32(8);
        head.Code(FourCC("free"));
        head.U32(0);
        head.Code(FourCC("mdat"));
    } else {
        head.U32(1);
        head.Code(FourCC("mdat"));
        head.U64(0);
    }
    if (const IoOutcome written = WriteAll(fd, head.bytes()); !written.Complete(head.bytes().size()))
        return WriteError(written.error, "Could not write the movie file.");
    // The result points at the last 16 bytes written. Without room that is the 16-byte 'mdat'
    // header at 20; with 4096 bytes of room it is the 8-byte 'free' and the 'mdat' at 4116, which
    // WriteMdatHeader later overwrites as one 16-byte header.
    return uint64_t(head.bytes().size() - 16);
}

// The 64-bit 'mdat' header of the data from mdatStart to mdatEnd.
Status WriteMdatHeader(int fd, uint64_t mdatStart, uint64_t mdatEnd) {
    uint8_t header[16];
    StoreBigEndian<uint32_t>(header, 1);
    StoreBigEndian<uint32_t>(header + 4, FourCC("mdat").value());
    // The size covers the header as well as the data, since mdatStart is where the header itself
    // starts: 20 to 1060 gives 1040.
    StoreBigEndian<uint64_t>(header + 8, mdatEnd - mdatStart);
    // Writing at an offset leaves the descriptor's position at the end of the data, where the
    // 'moov' follows.
    if (const IoOutcome sized = PwriteAll(fd, std::span(header, 16), mdatStart); !sized.Complete(16))
        return WriteError(sized.error, "Could not write the movie file.");
    return Status::Ok();
}

// The 'moov' of the tracks as written.
Bytes MovieHeader(const Movie& movie, const std::vector<const Track*>& tracks,
                  const std::vector<WrittenMedia>& written) {
    const uint32_t now = Now1904();
    BoxWriter w;
    w.Begin(FourCC("moov"));
    const uint64_t duration = uint64_t(movie.Duration());
    const uint8_t version = HeaderVersion(duration);
    w.BeginFull(FourCC("mvhd"), version, 0);
    WriteTimes(w, version, movie.creationTime ? movie.creationTime : now,
               movie.modificationTime ? movie.modificationTime : now);
    w.U32(uint32_t(movie.timeScale));
    WriteDuration(w, version, duration);
    w.U32(uint32_t(movie.preferredRate));
    w.U16(uint16_t(movie.preferredVolume));
    w.Zeros(10);
    WriteMatrix(w);
    w.Zeros(24);
    // The next track id is one past the largest id of all the movie's tracks, also those not
    // written, so ids stay unique: ids 1 and 3 give 4.
    uint32_t nextId = 1;
    for (const Track& track : movie.tracks)
        nextId = std::max(nextId, track.id + 1);
    w.U32(nextId);
    w.End();
    // tracks and written are parallel: written[i] is the placed media of tracks[i].
    for (size_t i = 0; i < tracks.size(); ++i)
        WriteTrack(w, *tracks[i], written[i]);
    w.End();
    return w.bytes();
}

// The 'mdat' size, then the 'moov' of the tracks as written.
Status WriteTail(int fd, uint64_t mdatStart, uint64_t mdatEnd, const Movie& movie,
                 const std::vector<const Track*>& tracks, const std::vector<WrittenMedia>& written) {
    // The 'mdat' size goes in first by offset; the 'moov' is then appended at the current
    // position, right after the sample data.
    VELL_RETURN_IF_ERROR(WriteMdatHeader(fd, mdatStart, mdatEnd));
    const Bytes moov = MovieHeader(movie, tracks, written);
    if (const IoOutcome wrote = WriteAll(fd, moov); !wrote.Complete(moov.size()))
        return WriteError(wrote.error, "Could not write the movie file.");
    return Status::Ok();
}

} // namespace

// Copies or references the data of sound and text tracks and writes the 'moov' after it, all into
// OutputFile's temporary file; any early return leaves the target untouched, and only Commit puts
// the result in place.
Status WriteMovieFile(const Movie& movie, const std::string& path, MovieStorage storage) {
    OutputFile out;
    VELL_RETURN_IF_ERROR(out.Open(path));
    Result<uint64_t> mdatStart = WriteHead(out.fd());
    if (!mdatStart)
        return mdatStart.status();
    // Sample data starts after the 16-byte 'mdat' header.
    MdatWriter mdat(out.fd(), *mdatStart + 16);
    std::vector<const Track*> tracks;
    std::vector<WrittenMedia> written;
    for (const Track& track : movie.tracks) {
        if (!track.media || (track.media->type != kSoundMediaType && track.media->type != kTextMediaType))
            continue; // other media are not written
        Result<WrittenMedia> placed = PlaceMediaData(*track.media, storage, mdat);
        if (!placed)
            return placed.status();
        tracks.push_back(&track);
        written.push_back(std::move(*placed));
    }
    VELL_RETURN_IF_ERROR(WriteTail(out.fd(), *mdatStart, mdat.Position(), movie, tracks, written));
    return out.Commit();
}

// The file of a SoundMovieWriter: the 'ftyp' and the 'mdat' header are written at once, the frames as
// they come, the 'moov' at the end.
struct SoundMovieWriter::File {
    OutputFile out;
    SampleDescription description;
    TimeScale timeScale = 0;
    // Bytes per sound frame, never 0 once opened, since Open rejects it; each frame is one sample.
    uint32_t frameBytes = 0;
    // Where the 'mdat' header starts; frames start 16 bytes later.
    uint64_t mdatStart = 0;
    // Optional because the writer can only be made once WriteHead has given the start.
    std::optional<MdatWriter> mdat;
    // When set, the 'moov' sits in the room after the 'ftyp' and is rewritten after every append.
    bool headerCurrent = false;
};

namespace {

// The one sound track of a SoundMovieWriter's frames, and what of it was written.
struct SoundMovieTrack {
    Movie movie;
    Track* track = nullptr;
    WrittenMedia written;
};

// Describes all frames as one run of samples of duration 1 and frameBytes each, starting at
// dataStart in the movie file itself, with one edit over the whole media.
SoundMovieTrack SoundTrackOf(const SampleDescription& description, TimeScale timeScale, uint64_t dataStart,
                             uint64_t frames, uint32_t frameBytes) {
    SoundMovieTrack sound;
    sound.movie.timeScale = timeScale;
    sound.track = &sound.movie.NewTrack(kSoundMediaType, timeScale);
    sound.written.refs.push_back(DataRef());
    sound.written.descriptions.push_back(description);
    // The lone written reference is the self reference, so the description points at index 1.
    sound.written.descriptions.front().dataRefIndex = 1;
    const uint32_t index = sound.track->media->AddDescription(sound.written.descriptions.front());
    const SampleRun run{dataStart, uint32_t(frames), frameBytes, 1, index};
    sound.track->media->samples.Append(run);
    sound.written.runs.push_back(run);
    sound.track->InsertMedia(0, 0, sound.track->media->Duration(), timeScale);
    return sound;
}

} // namespace

SoundMovieWriter::SoundMovieWriter() = default;
SoundMovieWriter::~SoundMovieWriter() = default;

Status SoundMovieWriter::Open(const std::string& path, const SampleDescription& description,
                              TimeScale timeScale, const SoundMovieOptions& options) {
    // The file is built locally and moved into file_ only on success, so a failed Open leaves the
    // writer closed and its temporary file is discarded with it.
    auto file = std::make_unique<File>();
    file->frameBytes = description.BytesPerFrame();
    // Rejected before anything is created; a zero frame size would also divide by zero in Frames.
    if (file->frameBytes == 0 || timeScale <= 0)
        return Status(err::kParamError);
    VELL_RETURN_IF_ERROR(file->out.Open(path, options.locked, options.empty, options.withData));
    file->headerCurrent = options.headerCurrent;
    Result<uint64_t> mdatStart = WriteHead(file->out.fd(), options.headerCurrent ? kHeaderRoom : 0);
    if (!mdatStart)
        return mdatStart.status();
    file->description = description;
    file->timeScale = timeScale;
    file->mdatStart = *mdatStart;
    file->mdat.emplace(file->out.fd(), *mdatStart + 16);
    file_ = std::move(file);
    return Status::Ok();
}

std::string SoundMovieWriter::BesideName() const {
    return file_ ? file_->out.BesideName() : std::string();
}

uint64_t SoundMovieWriter::Frames() const {
    // With the 'mdat' at 20, 4-byte frames and the position at 4036, the 4000 data bytes hold 1000
    // frames.
    return file_ ? (file_->mdat->Position() - file_->mdatStart - 16) / file_->frameBytes : 0;
}

Status SoundMovieWriter::Append(std::span<const uint8_t> frames) {
    if (!file_)
        return Status(err::kDataNotOpenForWrite);
    if (frames.size() % file_->frameBytes != 0)
        return Status(err::kParamError);
    // A run's sample count is 32-bit, so the total frames are capped there.
    if (Frames() + frames.size() / file_->frameBytes > UINT32_MAX)
        return Status(err::kParamError, "The sound is too long for a movie's sample table.");
    const uint64_t before = file_->mdat->Position();
    VELL_RETURN_IF_ERROR(file_->mdat->Append(frames));
    if (!file_->headerCurrent)
        return Status::Ok();
    // If the header cannot be rewritten, the frames just appended are cut off again, so the header
    // in the file still describes all its data.
    if (Status header = WriteSoundMovieHeader(*file_); !header) {
        (void)file_->mdat->TruncateTo(before);
        return header;
    }
    return Status::Ok();
}

Status SoundMovieWriter::Finish() {
    if (!file_)
        return Status(err::kDataNotOpenForWrite);
    // file_ is emptied first, so after Finish the writer is closed whatever the outcome, and a
    // failure discards the temporary file when file goes out of scope.
    const std::unique_ptr<File> file = std::move(file_);
    if (file->headerCurrent) {
        // The header's room is the file's already: it takes no more of the disk.
        VELL_RETURN_IF_ERROR(WriteSoundMovieHeader(*file));
        // The 8-byte 'free' and the 'mdat' of size 0 become one 16-byte 'mdat' header with the
        // final size.
        VELL_RETURN_IF_ERROR(WriteMdatHeader(file->out.fd(), file->mdatStart, file->mdat->Position()));
        return file->out.Commit();
    }
    Status tail = WriteSoundMovieTail(*file);
    // A tail that does not fit (the disk is full, or the file at its size limit) gets the room of the
    // last frames, so that those before still make a movie.
    const uint64_t room = std::max<uint64_t>(1, kTailRoom / file->frameBytes) * file->frameBytes;
    for (int tries = 0; !tail && tries < kTailRoomTries; ++tries) {
        const uint64_t data = file->mdat->Position() - file->mdatStart - 16;
        if (data == 0)
            break;
        // Never cuts into the 'mdat' header: at most the data left is removed, and no data ends
        // the loop.
        VELL_RETURN_IF_ERROR(file->mdat->TruncateTo(file->mdat->Position() - std::min(room, data)));
        tail = WriteSoundMovieTail(*file);
    }
    // When every try fails, the status of the last one is returned.
    VELL_RETURN_IF_ERROR(tail);
    return file->out.Commit();
}

Status SoundMovieWriter::WriteSoundMovieTail(File& file) {
    // Frames are counted from the data written so far.
    const uint64_t frames = (file.mdat->Position() - file.mdatStart - 16) / file.frameBytes;
    const SoundMovieTrack sound =
        SoundTrackOf(file.description, file.timeScale, file.mdatStart + 16, frames, file.frameBytes);
    const Status tail = WriteTail(file.out.fd(), file.mdatStart, file.mdat->Position(), sound.movie,
                                  {sound.track}, {sound.written});
    if (!tail)
        (void)file.mdat->TruncateTo(file.mdat->Position()); // what of the tail was written goes again
    return tail;
}

Status SoundMovieWriter::WriteSoundMovieHeader(File& file) {
    const uint64_t frames = (file.mdat->Position() - file.mdatStart - 16) / file.frameBytes;
    const SoundMovieTrack sound =
        SoundTrackOf(file.description, file.timeScale, file.mdatStart + 16, frames, file.frameBytes);
    BoxWriter room;
    room.Bytes(MovieHeader(sound.movie, {sound.track}, {sound.written}));
    // The 'moov' needs 8 bytes left for the 'free' box that pads it out; 700 bytes of 'moov' leave
    // a 'free' of 3396, so exactly kHeaderRoom bytes are written.
    if (room.bytes().size() + 8 > kHeaderRoom)
        return Status(err::kParamError, "The movie's header does not fit the room kept for it.");
    const uint32_t rest = kHeaderRoom - uint32_t(room.bytes().size());
    room.U32(rest);
    room.Code(FourCC("free"));
    room.Zeros(rest - 8);
    // Written by offset right after the 'ftyp', so the append position at the end of the data is
    // not moved.
    if (const IoOutcome wrote = PwriteAll(file.out.fd(), room.bytes(), kFileTypeBytes);
        !wrote.Complete(room.bytes().size()))
        return WriteError(wrote.error, "Could not write the movie file.");
    return Status::Ok();
}

// Pulls frames from fill until it returns 0 and writes them through a SoundMovieWriter; an error
// from fill or the writer returns early, and the writer's destructor then discards the file.
Status WriteSoundMovieFile(const std::string& path, const SampleDescription& description, TimeScale timeScale,
                           const std::function<Result<size_t>(std::span<uint8_t>)>& fill) {
    SoundMovieWriter writer;
    VELL_RETURN_IF_ERROR(writer.Open(path, description, timeScale));
    // Open has already rejected a zero frame size, so the division below never sees zero.
    const uint32_t frameBytes = description.BytesPerFrame();
    // The buffer holds whole frames within kCopyBlock: 6-byte frames give 174762 frames, 1048572
    // bytes.
    Bytes block(size_t(frameBytes) * (kCopyBlock / frameBytes));
    for (;;) {
        Result<size_t> filled = fill(block);
        if (!filled)
            return filled.status();
        if (*filled == 0)
            break;
        // The count is clamped to the buffer, and it must be whole frames or Append returns a
        // parameter error.
        VELL_RETURN_IF_ERROR(writer.Append(std::span(block.data(), std::min(*filled, block.size()))));
    }
    return writer.Finish();
}

} // namespace vell::media
