// The movie model: a movie holds tracks; a track places its media on the movie's timeline through its
// edits; a media holds sample descriptions, data references and a sample table that says where each
// sample's bytes lie. Sound media keep one sample per frame for uncompressed formats and one sample per
// packet for compressed ones; video media one sample per frame, each with its own duration. Every time is a
// 64-bit count of its scale's units: the movie's scale for edits and track durations, the media's scale for
// media times.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fourcc.h"
#include "base/status.h"
#include "media/framework/fixed_point.h"
#include "media/framework/sample_table.h"

namespace vell::media {

using Bytes = std::vector<uint8_t>;

inline constexpr FourCC kSoundMediaType("soun");
inline constexpr FourCC kVideoMediaType("vide");
inline constexpr FourCC kTextMediaType("text");
inline constexpr FourCC kTweenMediaType("twen");
inline constexpr FourCC kMpegMediaType("MPEG");

// Where a media's sample bytes are: a file, or bytes in memory (a handle reference, which may carry a
// file name, a Mac file type and a MIME type so that importers can recognise it).
struct DataRef {
    enum class Kind { kFile, kMemory };
    Kind kind = Kind::kMemory;
    std::string path;                   // kFile: POSIX path
    std::shared_ptr<const Bytes> bytes; // kMemory
    std::string name;
    FourCC fileType;
    std::string mimeType;

    static DataRef File(std::string path);
    static DataRef Memory(std::shared_ptr<const Bytes> bytes, std::string name = {});
};

// A sound's channel layout as the container states it: a layout tag (index << 16 | channel count), or
// the tag kUseChannelBitmap with a bitmap of the channels present (bit 0 left, 1 right, 2 center, 3 sub
// woofer, ...), or the tag kUseChannelDescriptions with one label per channel.
struct ChannelLayout {
    static constexpr uint32_t kUseChannelDescriptions = 0;
    static constexpr uint32_t kUseChannelBitmap = 0x10000;
    uint32_t tag = kUseChannelDescriptions;
    uint32_t bitmap = 0;
    std::vector<uint32_t> labels;
};

// A sample description. Sound fields follow the sound description of the movie format (version 0, 1
// or 2); `bitsPerChannel` is 0 for a compressed format that has no fixed sample size.
struct SampleDescription {
    FourCC format;
    uint16_t dataRefIndex = 1; // 1-based index into the media's data references

    // Sound.
    uint16_t version = 0;
    uint16_t channels = 0;
    uint16_t sampleSize = 0;   // the description's sample size field (bits)
    int16_t compressionId = 0; // 0 none, -1 fixed compression, -2 variable compression
    double sampleRate = 0;     // frames per second
    uint32_t framesPerPacket = 1;
    uint32_t bytesPerPacket = 0; // all channels of one packet; 0 when packets vary in size
    uint32_t formatFlags = 0;    // the stream description's flags ('lpcm' layout; 'alac' source depth)
    uint32_t bitsPerChannel = 0; // of the stream description; 0 when the format gives none
    std::optional<ChannelLayout> channelLayout; // none when the container states none
    uint32_t averageBitRate = 0;                // bits per second the container states; 0 when it states none
    Bytes cookie;                               // the decoder's configuration (AAC, ALAC, FLAC)

    // Video and text. Depths 1 to 32 are bits per pixel; 32 + n (33, 34, 36, 40) is n-bit grey.
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t depth = 0;
    std::string compressorName; // as the file names the compressor; often empty
    Bytes extra; // a description's bytes after its fixed fields, kept as read (text descriptions)

    // Bytes of one frame of an uncompressed format; 0 for a compressed one.
    uint32_t BytesPerFrame() const;
};

inline constexpr uint16_t kGreyDepthBase = 32;

// Whether samples of this format are uncompressed frames (one sample per frame).
bool IsUncompressedSoundFormat(FourCC format);

struct Media {
    FourCC type;
    TimeScale timeScale = 600;
    uint32_t creationTime = 0;     // seconds since 1904
    uint32_t modificationTime = 0; // seconds since 1904
    int16_t language = 0;
    int16_t quality = 0;
    std::vector<SampleDescription> descriptions;
    std::vector<DataRef> dataRefs;
    SampleTable samples;

    TimeValue Duration() const { return samples.Duration(); }
    // The description of a 1-based index; none out of range.
    const SampleDescription* Description(uint32_t index) const;
    // Appends a description and answers its 1-based index.
    uint32_t AddDescription(SampleDescription description);
    // Appends a data reference and answers its 1-based index.
    uint16_t AddDataRef(DataRef ref);
};

// One stretch of a track's timeline: `duration` movie units that show the media from `mediaTime`
// (media units) at `rate` (16.16), or nothing when `mediaTime` is -1.
struct Edit {
    TimeValue duration = 0;
    TimeValue mediaTime = -1;
    int32_t rate = kFixedOne;
};

struct TrackReference {
    FourCC type;
    std::vector<uint32_t> trackIds;
};

// How a track takes input from a referenced track: the reference's 1-based index, the input's type
// (3 = volume) and the sub-input.
struct InputMapEntry {
    uint32_t referenceIndex = 0;
    uint32_t inputType = 0;
    uint32_t subInput = 0;
};

inline constexpr FourCC kSoundSourceReference("ssrc");
inline constexpr uint32_t kVolumeInput = 3;

struct Track {
    uint32_t id = 0;
    bool enabled = true;
    int16_t volume = 0x100; // 8.8
    int16_t layer = 0;
    uint32_t width = 0;  // 16.16
    uint32_t height = 0; // 16.16
    uint32_t creationTime = 0;
    uint32_t modificationTime = 0;
    std::vector<Edit> edits;
    std::shared_ptr<Media> media;
    std::vector<TrackReference> references;
    std::vector<InputMapEntry> inputMap;

    TimeValue Duration() const;
    bool IsAudible() const;
    bool IsVisual() const;
    // Adds an edit that shows media [mediaTime, mediaTime + mediaDuration) at `at` (movie units; -1 for
    // the track's end), converting the media duration to movie units of `movieScale`. Later edits move on.
    void InsertMedia(TimeValue at, TimeValue mediaTime, TimeValue mediaDuration, TimeScale movieScale,
                     int32_t rate = kFixedOne);
};

class Movie {
public:
    TimeScale timeScale = 600;
    uint32_t creationTime = 0;
    uint32_t modificationTime = 0;
    int32_t preferredRate = kFixedOne;
    int16_t preferredVolume = 0x100;
    std::vector<Track> tracks;
    // The file the movie was opened from (its default data reference); none for a movie made in
    // memory or opened from bytes.
    std::optional<std::string> filePath;
    // The subtype of the importer that opened it; empty for a movie made in memory.
    FourCC importerSubtype;

    TimeValue Duration() const;
    // A new track with a new media of that type and time scale; the track's id is the next free one.
    Track& NewTrack(FourCC mediaType, TimeScale mediaScale);
    Track* FindTrack(uint32_t id);
    const Track* FindTrack(uint32_t id) const;
    // The first track with a sound media (enabled or not), or the first enabled one.
    const Track* FirstSoundTrack() const;
    const Track* FirstEnabledSoundTrack() const;
    // The file the movie's data comes from: the default data reference, else the first track's media's
    // first file reference. -2009 without a track, -2008 without a media, -2051 without a file.
    Result<std::string> DataFilePath() const;
};

// The bytes of the samples that the movie shows in [start, start + duration) (movie units), every track
// counted: a sample counts whole when any part of it is shown (at its display time).
uint64_t MovieDataSize(const Movie& movie, TimeValue start, TimeValue duration);

// A new movie of the range [start, start + duration) (movie units) of every track, starting at 0. Track
// ids, references and input maps are kept. A negative range gives -2014.
Result<Movie> CopyMovieSelection(const Movie& movie, TimeValue start, TimeValue duration);

// How a segment joins a movie: inserted (what the target had from the insertion point on moves later by
// the segment's duration) or laid over it (the target's tracks stay where they are, and the segment's
// tracks play at the same time).
enum class SegmentPlacement { kInsert, kOverlay };

// Adds [sourceStart, sourceStart + duration) of every track of `source` to `target` at `at` (target's
// movie units): each source track becomes a new track of the target.
Status InsertMovieSegment(const Movie& source, TimeValue sourceStart, TimeValue duration, Movie& target,
                          TimeValue at, SegmentPlacement placement = SegmentPlacement::kInsert);

} // namespace vell::media
