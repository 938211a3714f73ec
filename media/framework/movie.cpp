/*
 * Builds and edits a movie's in-memory model: data references, sample descriptions and media held
 * by tracks, whose edit lists map movie time onto media time. Edit durations are in the movie's
 * time scale and mediaTime in the media's, so each step that cuts or moves an edit rescales
 * between the two. An edit with mediaTime below 0 is empty and shows nothing. SplitEditsAt serves
 * both InsertMedia and InsertMovieSegment to open a gap at a movie time, and MovieDataSize walks
 * the same edits down to sample runs to count bytes.
 */
#include "media/framework/movie.h"

#include <algorithm>

namespace vell::media {

DataRef DataRef::File(std::string path) {
    DataRef ref;
    ref.kind = Kind::kFile;
    ref.path = std::move(path);
    return ref;
}

DataRef DataRef::Memory(std::shared_ptr<const Bytes> bytes, std::string name) {
    DataRef ref;
    ref.kind = Kind::kMemory;
    ref.bytes = std::move(bytes);
    ref.name = std::move(name);
    return ref;
}

bool IsUncompressedSoundFormat(FourCC format) {
    static constexpr FourCC kFormats[] = {FourCC("raw "), FourCC("twos"), FourCC("sowt"),
                                          FourCC("NONE"), FourCC("in24"), FourCC("in32"),
                                          FourCC("fl32"), FourCC("fl64"), FourCC("lpcm")};
    // An empty format counts as uncompressed too, so BytesPerFrame sizes it from sampleSize.
    return format.empty() ||
           std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

// Compressed formats give 0, as their frames have no fixed size here. in24, in32, fl32 and fl64
// fix their bit depth; the others use sampleSize, rounded up to whole bytes per channel: 2
// channels of 12 bits give 2 * 2 = 4 bytes.
uint32_t SampleDescription::BytesPerFrame() const {
    if (!IsUncompressedSoundFormat(format))
        return 0;
    uint32_t bits = sampleSize;
    if (format == FourCC("in24"))
        bits = 24;
    else if (format == FourCC("in32") || format == FourCC("fl32"))
        bits = 32;
    else if (format == FourCC("fl64"))
        bits = 64;
    return uint32_t(channels) * ((bits + 7) / 8);
}

const SampleDescription* Media::Description(uint32_t index) const {
    // Indices are 1-based; 0 and anything past the end give null.
    if (index == 0 || index > descriptions.size())
        return nullptr;
    return &descriptions[index - 1];
}

uint32_t Media::AddDescription(SampleDescription description) {
    descriptions.push_back(std::move(description));
    // Returns the new description's 1-based index, the value Description takes.
    return uint32_t(descriptions.size());
}

uint16_t Media::AddDataRef(DataRef ref) {
    dataRefs.push_back(std::move(ref));
    // Returns the 1-based index a SampleDescription's dataRefIndex names; MediaDataReader refuses
    // 0 as no reference.
    return uint16_t(dataRefs.size());
}

TimeValue Track::Duration() const {
    // Sums every edit, empty ones included, in the movie's time scale.
    TimeValue total = 0;
    for (const Edit& edit : edits)
        total += edit.duration;
    return total;
}

bool Track::IsAudible() const {
    return media && media->type == kSoundMediaType;
}

bool Track::IsVisual() const {
    return media &&
           (media->type == kVideoMediaType || media->type == kTextMediaType || media->type == kMpegMediaType);
}

namespace {

// Splits the edit list so that an edit starts at `at`; answers the index of that edit (edits.size()
// when `at` is at or beyond the end, which is then padded with an empty edit up to it).
size_t SplitEditsAt(std::vector<Edit>& edits, TimeValue at, TimeScale movieScale, TimeScale mediaScale) {
    TimeValue position = 0;
    for (size_t i = 0; i < edits.size(); ++i) {
        Edit& edit = edits[i];
        // `at` falls on an edit boundary, so nothing is split.
        if (position == at)
            return i;
        // With an edit of 600 at position 0 and `at` = 200, the edit keeps 200 and a tail of 400
        // follows it, its mediaTime advanced by 200 movie units rescaled to the media's scale; an
        // empty edit's tail stays empty.
        if (at < position + edit.duration) {
            const TimeValue head = at - position;
            Edit tail = edit;
            tail.duration = edit.duration - head;
            if (edit.mediaTime >= 0)
                tail.mediaTime = edit.mediaTime + Rescale(head, movieScale, mediaScale);
            edit.duration = head;
            edits.insert(edits.begin() + std::ptrdiff_t(i) + 1, tail);
            return i + 1;
        }
        position += edit.duration;
    }
    // When `at` is exactly the track's end, nothing is padded and the answer is still
    // edits.size().
    if (at > position)
        edits.push_back(Edit{at - position, -1, kFixedOne});
    return edits.size();
}

} // namespace

void Track::InsertMedia(TimeValue at, TimeValue mediaTime, TimeValue mediaDuration, TimeScale movieScale,
                        int32_t rate) {
    // A track without media treats mediaDuration as already in movie units.
    const TimeScale mediaScale = media ? media->timeScale : movieScale;
    Edit edit{Rescale(mediaDuration, mediaScale, movieScale), mediaTime, rate};
    // A duration that rescales to 0 or less adds no edit.
    if (edit.duration <= 0)
        return;
    // A negative `at` appends the edit at the track's end.
    if (at < 0) {
        edits.push_back(edit);
        return;
    }
    const size_t index = SplitEditsAt(edits, at, movieScale, mediaScale);
    // Inserting before the edit that now starts at `at` moves everything from `at` on later by the
    // new edit's duration.
    edits.insert(edits.begin() + std::ptrdiff_t(index), edit);
}

TimeValue Movie::Duration() const {
    TimeValue longest = 0;
    for (const Track& track : tracks)
        longest = std::max(longest, track.Duration());
    return longest;
}

Track& Movie::NewTrack(FourCC mediaType, TimeScale mediaScale) {
    // The id is one above the highest in use, 1 for a movie without tracks; the track and its new
    // media take the movie's creation and modification times.
    uint32_t id = 1;
    for (const Track& track : tracks)
        id = std::max(id, track.id + 1);
    Track track;
    track.id = id;
    track.creationTime = creationTime;
    track.modificationTime = modificationTime;
    track.media = std::make_shared<Media>();
    track.media->type = mediaType;
    track.media->timeScale = mediaScale;
    track.media->creationTime = creationTime;
    track.media->modificationTime = modificationTime;
    tracks.push_back(std::move(track));
    return tracks.back();
}

Track* Movie::FindTrack(uint32_t id) {
    for (Track& track : tracks) {
        if (track.id == id)
            return &track;
    }
    return nullptr;
}

const Track* Movie::FindTrack(uint32_t id) const {
    // Reuses the non-const search; nothing is changed through the cast.
    return const_cast<Movie*>(this)->FindTrack(id);
}

const Track* Movie::FirstSoundTrack() const {
    for (const Track& track : tracks) {
        if (track.IsAudible())
            return &track;
    }
    return nullptr;
}

const Track* Movie::FirstEnabledSoundTrack() const {
    for (const Track& track : tracks) {
        if (track.enabled && track.IsAudible())
            return &track;
    }
    return nullptr;
}

Result<std::string> Movie::DataFilePath() const {
    // A set filePath wins; otherwise the first file reference of the first track's media, memory
    // references skipped.
    if (filePath)
        return *filePath;
    if (tracks.empty())
        return Status(err::kInvalidSoundTrack);
    const Track& first = tracks.front();
    if (!first.media)
        return Status(err::kInvalidSoundMedia);
    for (const DataRef& ref : first.media->dataRefs) {
        if (ref.kind == DataRef::Kind::kFile)
            return ref.path;
    }
    return Status(err::kNoDefaultDataRef);
}

namespace {

// The bytes of the media's samples whose display times overlap the media times [from, to). A sample of
// no duration counts when it shows at a time in the range, or at its end when that is the end of the
// media (where a track often ends with such a sample).
uint64_t MediaDataSize(const SampleTable& samples, TimeValue from, TimeValue to) {
    uint64_t bytes = 0;
    const std::vector<SampleRun>& runs = samples.Runs();
    for (size_t i = 0; i < runs.size(); ++i) {
        const SampleRun& run = runs[i];
        // The run's display start includes its composition offset.
        const TimeValue runStart = samples.RunStart(i) + run.compositionOffset;
        const TimeValue runEnd = runStart + TimeValue(run.count) * run.duration;
        // A run of no duration cannot be divided by its duration, so it counts whole or not at
        // all.
        if (run.duration == 0) {
            if (runStart >= from && (runStart < to || (runStart == to && to >= samples.Duration())))
                bytes += uint64_t(run.count) * run.size;
            continue;
        }
        if (runEnd <= from || runStart >= to)
            continue;
        // `first` rounds down and `last` up, so partly overlapped samples count: runStart 0,
        // duration 10, count 5, size 100, from 15 and to 32 give first 1 and last 4, so 3 samples
        // and 300 bytes.
        const TimeValue first = std::max<TimeValue>(from - runStart, 0) / run.duration;
        const TimeValue last =
            std::min<TimeValue>((to - runStart + run.duration - 1) / run.duration, run.count);
        if (last > first)
            bytes += uint64_t(last - first) * run.size;
    }
    return bytes;
}

} // namespace

uint64_t MovieDataSize(const Movie& movie, TimeValue start, TimeValue duration) {
    // A negative duration gives an empty range and 0 bytes.
    const TimeValue end = start + std::max<TimeValue>(duration, 0);
    uint64_t bytes = 0;
    for (const Track& track : movie.tracks) {
        if (!track.media)
            continue;
        const TimeScale mediaScale = track.media->timeScale;
        TimeValue position = 0;
        for (const Edit& edit : track.edits) {
            const TimeValue from = std::max(position, start);
            const TimeValue to = std::min(position + edit.duration, end);
            // Only the part of the edit inside [start, end) counts; empty edits hold no samples.
            if (from < to && edit.mediaTime >= 0) {
                // Partly shown samples count: the end rounds up to the next media unit.
                const TimeValue mediaFrom =
                    edit.mediaTime + Rescale(from - position, movie.timeScale, mediaScale);
                const TimeValue shown = to - position;
                TimeValue mediaTo = edit.mediaTime + Rescale(shown, movie.timeScale, mediaScale);
                // When mapping mediaTo back to movie time falls short of `shown`, the conversion
                // dropped a fraction, so the end moves one media unit on.
                if (Rescale(mediaTo - edit.mediaTime, mediaScale, movie.timeScale) < shown)
                    ++mediaTo;
                bytes += MediaDataSize(track.media->samples, mediaFrom, mediaTo);
            }
            position += edit.duration;
        }
    }
    return bytes;
}

Result<Movie> CopyMovieSelection(const Movie& movie, TimeValue start, TimeValue duration) {
    if (duration < 0)
        return Status(err::kInvalidDuration);
    if (start < 0)
        return Status(err::kInvalidTime);
    // The copy keeps every track, even one with no edit in the selection, and drops filePath and
    // importerSubtype, as it belongs to no file.
    Movie copy = movie;
    copy.filePath.reset();
    copy.importerSubtype = FourCC();
    const TimeValue end = start + duration;
    for (Track& track : copy.tracks) {
        const TimeScale mediaScale = track.media ? track.media->timeScale : movie.timeScale;
        std::vector<Edit> kept;
        TimeValue position = 0;
        // Kept edits are laid end to end from time 0, so the selection starts at 0 in the copy; a
        // piece starting inside an edit advances mediaTime by the part cut off.
        for (const Edit& edit : track.edits) {
            const TimeValue from = std::max(position, start);
            const TimeValue to = std::min(position + edit.duration, end);
            if (from < to) {
                Edit piece = edit;
                piece.duration = to - from;
                if (edit.mediaTime >= 0)
                    piece.mediaTime = edit.mediaTime + Rescale(from - position, movie.timeScale, mediaScale);
                kept.push_back(piece);
            }
            position += edit.duration;
        }
        track.edits = std::move(kept);
    }
    return copy;
}

Status InsertMovieSegment(const Movie& source, TimeValue sourceStart, TimeValue duration, Movie& target,
                          TimeValue at, SegmentPlacement placement) {
    if (duration < 0)
        return Status(err::kInvalidDuration);
    // CopyMovieSelection also refuses a negative sourceStart.
    Result<Movie> segment = CopyMovieSelection(source, sourceStart, duration);
    if (!segment)
        return segment.status();
    // The segment's length in the target's time scale, the size of the gap opened below.
    const TimeValue inserted = Rescale(duration, source.timeScale, target.timeScale);
    // What the target has from `at` on moves later.
    for (Track& track : target.tracks) {
        // An overlay leaves the target's tracks in place; a track ending at or before `at` has
        // nothing to move.
        if (placement == SegmentPlacement::kOverlay || track.Duration() <= at)
            continue;
        const TimeScale mediaScale = track.media ? track.media->timeScale : target.timeScale;
        const size_t index = SplitEditsAt(track.edits, at, target.timeScale, mediaScale);
        track.edits.insert(track.edits.begin() + std::ptrdiff_t(index), Edit{inserted, -1, kFixedOne});
    }
    // New ids start above the target's highest id and follow the segment's track order; a
    // reference to a track outside the segment keeps its old id.
    uint32_t nextId = 1;
    for (const Track& track : target.tracks)
        nextId = std::max(nextId, track.id + 1);
    // Source track ids map to new ids in the target; references follow.
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    for (const Track& track : segment->tracks)
        ids.emplace_back(track.id, nextId++);
    for (Track track : segment->tracks) {
        for (auto& [from, to] : ids) {
            if (track.id == from) {
                track.id = to;
                break;
            }
        }
        for (TrackReference& reference : track.references) {
            for (uint32_t& id : reference.trackIds) {
                for (auto& [from, to] : ids) {
                    if (id == from) {
                        id = to;
                        break;
                    }
                }
            }
        }
        std::vector<Edit> edits;
        // A leading empty edit makes the segment's track start at `at` in the target.
        if (at > 0)
            edits.push_back(Edit{at, -1, kFixedOne});
        for (Edit edit : track.edits) {
            // Durations move to the target's time scale while mediaTime stays in the media's own
            // scale; an edit that rescales to 0 is dropped.
            edit.duration = Rescale(edit.duration, source.timeScale, target.timeScale);
            if (edit.duration > 0)
                edits.push_back(edit);
        }
        track.edits = std::move(edits);
        target.tracks.push_back(std::move(track));
    }
    return Status::Ok();
}

} // namespace vell::media
