#include "media/framework/movie_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "media/framework/box_writer.h"
#include "media/framework/importers.h"
#include "media/framework/media_data.h"
#include "media/framework/renderer.h"
#include "media/framework/sound_formats.h"
#include "media/testing/media_fixtures.h"

namespace vell::media {
namespace {

using testing::MediaFolder;

// A movie header ('mvhd') of that time scale and duration.
void WriteMovieHeader(BoxWriter& w, uint32_t scale, uint32_t duration) {
    w.BeginFull(FourCC("mvhd"), 0, 0);
    w.Zeros(8);
    w.U32(scale);
    w.U32(duration);
    w.U32(0x10000); // rate
    w.U16(0x100);   // volume
    w.Zeros(10 + 36 + 28);
    w.End();
}

// Opens a track and its media: the track header, then the media header and handler in the 'mdia' box,
// which the caller goes on with and closes, with the track.
void BeginTrack(BoxWriter& w, uint32_t id, FourCC mediaType, uint32_t scale, uint32_t duration) {
    w.Begin(FourCC("trak"));
    w.BeginFull(FourCC("tkhd"), 0, 1);
    w.Zeros(8);
    w.U32(id);
    w.Zeros(4);
    w.U32(duration);
    w.Zeros(8 + 4);
    w.U16(0x100); // volume
    w.Zeros(2 + 36 + 8);
    w.End();
    w.Begin(FourCC("mdia"));
    w.BeginFull(FourCC("mdhd"), 0, 0);
    w.Zeros(8);
    w.U32(scale);
    w.U32(duration);
    w.Zeros(4);
    w.End();
    w.BeginFull(FourCC("hdlr"), 0, 0);
    w.Zeros(4);
    w.Code(mediaType);
    w.Zeros(12 + 1);
    w.End();
}

// A movie of one 8-bit mono 'twos' sound track at 8000 Hz, one sample a chunk unless the sample-to-chunk
// entries (first chunk, samples per chunk) say otherwise; `extensions` follow the sound description.
// With rateV2 the description is a version-2 one holding that rate. With a second description (8-bit
// unsigned 'raw '), `chunkDescriptions` gives the description of each sample-to-chunk entry. Every sample
// holds `fill`; the chunk offsets are 64-bit ones with `co64`.
struct SoundMovieBoxes {
    std::vector<std::pair<uint32_t, uint32_t>> chunkRuns{{1, 1}};
    uint32_t chunks = 4;
    Bytes extensions;
    std::optional<double> rateV2;
    bool rawDescription = false;
    std::vector<uint32_t> chunkDescriptions;
    uint8_t fill = 0;
    bool co64 = false;
    uint32_t sampleDuration = 1;

    std::shared_ptr<const Bytes> Build() const {
        BoxWriter w;
        w.Begin(FourCC("mdat"));
        w.Bytes(Bytes(chunks, fill));
        w.End();
        w.Begin(FourCC("moov"));
        WriteMovieHeader(w, 8000, chunks);
        BeginTrack(w, 1, kSoundMediaType, 8000, chunks);
        w.Begin(FourCC("minf"));
        w.Begin(FourCC("stbl"));
        w.BeginFull(FourCC("stsd"), 0, 0);
        w.U32(rawDescription ? 2 : 1);
        w.Begin(FourCC("twos"));
        w.Zeros(6);
        w.U16(1); // data reference
        w.U16(rateV2 ? 2 : 0);
        w.Zeros(6);
        w.U16(1); // channels
        w.U16(8); // sample size
        w.Zeros(4);
        w.U32(8000u << 16);
        if (rateV2) {
            w.U32(72); // size of the version-2 fields
            w.U64(std::bit_cast<uint64_t>(*rateV2));
            w.U32(1); // channels
            w.U32(0x7F000000);
            w.U32(8); // bits per channel
            w.U32(0); // flags
            w.U32(1); // bytes per packet
            w.U32(1); // frames per packet
        }
        w.Bytes(extensions);
        w.End();
        if (rawDescription) {
            w.Begin(FourCC("raw "));
            w.Zeros(6);
            w.U16(1); // data reference
            w.Zeros(8);
            w.U16(1); // channels
            w.U16(8); // sample size
            w.Zeros(4);
            w.U32(8000u << 16);
            w.End();
        }
        w.End();
        w.BeginFull(FourCC("stts"), 0, 0); // every sample equally long, as many as there may be
        w.U32(1);
        w.U32(UINT32_MAX);
        w.U32(sampleDuration);
        w.End();
        w.BeginFull(FourCC("stsc"), 0, 0);
        w.U32(uint32_t(chunkRuns.size()));
        for (size_t i = 0; i < chunkRuns.size(); ++i) {
            w.U32(chunkRuns[i].first);
            w.U32(chunkRuns[i].second);
            w.U32(i < chunkDescriptions.size() ? chunkDescriptions[i] : 1);
        }
        w.End();
        w.BeginFull(FourCC("stsz"), 0, 0);
        w.U32(1); // every sample one byte
        w.U32(chunks);
        w.End();
        w.BeginFull(co64 ? FourCC("co64") : FourCC("stco"), 0, 0);
        w.U32(chunks);
        for (uint32_t i = 0; i < chunks; ++i) {
            if (co64)
                w.U64(8 + i);
            else
                w.U32(8 + i);
        }
        w.End();
        w.End(); // stbl
        w.End(); // minf
        w.End(); // mdia
        w.End(); // trak
        w.End(); // moov
        return std::make_shared<const Bytes>(w.bytes());
    }
};

// A fragmented movie of tracks of one video media each (time scale 1000, ids 1, 2, ...) whose samples
// are short texts: an empty movie header and fragments, each a 'moof' followed by an 'mdat' holding the
// samples of its track fragments one after the other. How each track fragment finds its data is chosen
// per case; the offsets are worked out from where the boxes land.
struct FragmentedMovieBoxes {
    // Where a track fragment's data offsets count from.
    enum class Base {
        kExplicit,      // the header's base data offset
        kMoof,          // the fragment's first byte (default-base-is-moof)
        kAfterPrevious, // the fragment's first byte for the first track fragment, else the end of the
                        // data of the one before
    };
    struct Run {
        explicit Run(std::vector<std::string> texts, std::vector<uint32_t> lengths = {})
            : samples(std::move(texts)), durations(std::move(lengths)) {}
        Run& WithoutSizes() { return sizes = false, *this; }
        Run& WithoutOffset() { return dataOffset = false, *this; }
        // A run of that many samples of the defaults, the samples left empty.
        Run& Counting(uint32_t samplesOfDefaults) { return count = samplesOfDefaults, *this; }
        std::vector<std::string> samples;
        std::optional<uint32_t> count;
        std::vector<uint32_t> durations; // per sample; empty: the defaults
        bool sizes = true;               // per-sample sizes; false: the defaults
        bool dataOffset = true;
    };
    struct TrackFragment {
        explicit TrackFragment(std::vector<Run> trackRuns) : runs(std::move(trackRuns)) {}
        TrackFragment& Of(uint32_t id) { return track = id, *this; }
        TrackFragment& From(Base where) { return base = where, *this; }
        TrackFragment& Describe(uint32_t index) { return description = index, *this; }
        TrackFragment& Defaults(uint32_t sampleDuration, uint32_t sampleSize) {
            return duration = sampleDuration, size = sampleSize, *this;
        }
        TrackFragment& At(uint64_t time) { return decodeTime = time, *this; }
        uint32_t track = 1;
        Base base = Base::kMoof;
        std::optional<uint32_t> description, duration, size; // the header's defaults
        std::optional<uint64_t> decodeTime;
        std::vector<Run> runs;
    };
    using Fragment = std::vector<TrackFragment>;

    uint32_t tracks = 1;
    uint32_t descriptions = 1; // per track
    uint32_t trexDuration = 10;
    uint32_t trexSize = 0;
    std::vector<Fragment> fragments;
    Bytes tail;        // bytes after the last fragment
    size_t cutOff = 0; // bytes taken off the end

    std::shared_ptr<const Bytes> Build() const {
        BoxWriter w;
        w.Begin(FourCC("moov"));
        WriteMovieHeader(w, 1000, 0);
        for (uint32_t id = 1; id <= tracks; ++id) {
            BeginTrack(w, id, kVideoMediaType, 1000, 0);
            w.Begin(FourCC("minf"));
            w.Begin(FourCC("stbl"));
            w.BeginFull(FourCC("stsd"), 0, 0);
            w.U32(descriptions);
            for (uint32_t d = 0; d < descriptions; ++d) {
                w.Begin(FourCC("test"));
                w.Zeros(6);
                w.U16(1);
                w.End();
            }
            w.End();
            for (FourCC empty : {FourCC("stts"), FourCC("stsc"), FourCC("stco")}) {
                w.BeginFull(empty, 0, 0);
                w.U32(0);
                w.End();
            }
            w.BeginFull(FourCC("stsz"), 0, 0);
            w.Zeros(8);
            w.End();
            w.End(); // stbl
            w.End(); // minf
            w.End(); // mdia
            w.End(); // trak
        }
        w.Begin(FourCC("mvex"));
        for (uint32_t id = 1; id <= tracks; ++id) {
            w.BeginFull(FourCC("trex"), 0, 0);
            w.U32(id);
            w.U32(1);
            w.U32(trexDuration);
            w.U32(trexSize);
            w.U32(0);
            w.End();
        }
        w.End(); // mvex
        w.End(); // moov
        for (const Fragment& fragment : fragments) {
            // The box sizes do not depend on the offsets: a first pass gives the moof's size.
            BoxWriter sizing;
            WriteMoof(sizing, fragment, 0, 0);
            const uint64_t moofStart = w.bytes().size();
            WriteMoof(w, fragment, moofStart, moofStart + sizing.bytes().size() + 8);
            w.Begin(FourCC("mdat"));
            for (const TrackFragment& traf : fragment) {
                for (const Run& run : traf.runs) {
                    for (const std::string& sample : run.samples)
                        w.Bytes(std::span(reinterpret_cast<const uint8_t*>(sample.data()), sample.size()));
                }
            }
            w.End();
        }
        w.Bytes(tail);
        Bytes bytes = w.bytes();
        bytes.resize(bytes.size() - cutOff);
        return std::make_shared<const Bytes>(std::move(bytes));
    }

private:
    static void WriteMoof(BoxWriter& w, const Fragment& fragment, uint64_t moofStart, uint64_t dataStart) {
        w.Begin(FourCC("moof"));
        w.BeginFull(FourCC("mfhd"), 0, 0);
        w.U32(1);
        w.End();
        uint64_t data = dataStart;
        for (size_t t = 0; t < fragment.size(); ++t) {
            const TrackFragment& traf = fragment[t];
            const uint64_t base = traf.base == Base::kExplicit         ? data
                                  : traf.base == Base::kMoof || t == 0 ? moofStart
                                                                       : data;
            w.Begin(FourCC("traf"));
            w.BeginFull(FourCC("tfhd"), 0,
                        (traf.base == Base::kExplicit ? 0x1 : 0) | (traf.description ? 0x2 : 0) |
                            (traf.duration ? 0x8 : 0) | (traf.size ? 0x10 : 0) |
                            (traf.base == Base::kMoof ? 0x20000 : 0));
            w.U32(traf.track);
            if (traf.base == Base::kExplicit)
                w.U64(base);
            for (const std::optional<uint32_t>& field : {traf.description, traf.duration, traf.size}) {
                if (field)
                    w.U32(*field);
            }
            w.End();
            if (traf.decodeTime) {
                w.BeginFull(FourCC("tfdt"), 1, 0);
                w.U64(*traf.decodeTime);
                w.End();
            }
            for (const Run& run : traf.runs) {
                w.BeginFull(FourCC("trun"), 0,
                            (run.dataOffset ? 0x1 : 0) | (run.durations.empty() ? 0 : 0x100) |
                                (run.sizes ? 0x200 : 0));
                w.U32(run.count ? *run.count : uint32_t(run.samples.size()));
                if (run.dataOffset)
                    w.U32(uint32_t(data - base));
                for (size_t i = 0; i < run.samples.size(); ++i) {
                    if (!run.durations.empty())
                        w.U32(run.durations[i]);
                    if (run.sizes)
                        w.U32(uint32_t(run.samples[i].size()));
                    data += run.samples[i].size();
                }
                w.End();
            }
            w.End(); // traf
        }
        w.End(); // moof
    }
};

// A media's samples as "bytes@start+duration", with "#n" for a description index other than 1.
std::string SampleList(const Media& media) {
    MediaDataReader reader(media);
    std::string list;
    const std::vector<SampleRun>& runs = media.samples.Runs();
    for (size_t r = 0; r < runs.size(); ++r) {
        for (uint32_t i = 0; i < runs[r].count; ++i) {
            Bytes bytes;
            if (Status read = reader.ReadSamples(runs[r], i, 1, bytes); !read)
                return read.message();
            list += (list.empty() ? "" : " ") + std::string(bytes.begin(), bytes.end()) + "@" +
                    std::to_string(media.samples.RunStart(r) + int64_t(i) * runs[r].duration) + "+" +
                    std::to_string(runs[r].duration);
            if (runs[r].description != 1)
                list += "#" + std::to_string(runs[r].description);
        }
    }
    return list;
}

std::vector<int16_t> Render(const Movie& movie) {
    Result<std::vector<int16_t>> frames = RenderAll(movie, {44100, 2}, 0, movie.Duration());
    EXPECT_TRUE(frames) << frames.status().message();
    return frames ? *frames : std::vector<int16_t>();
}

TEST(MovieFile, SelfContainedCopyReadsBackTheSameAndFfprobeAgrees) {
    MediaFolder folder;
    const std::string wave =
        testing::MakeSox(folder, "in.wav", "-b 16 -c 2 -r 44100", "sine 440 sine 660", 1);
    Result<Movie> source = OpenMovieFile(wave);
    ASSERT_TRUE(source);
    const std::string path = folder / "copy.mov";
    ASSERT_TRUE(WriteMovieFile(*source, path, MovieStorage::kSelfContained));
    std::filesystem::remove(wave); // the copy needs nothing of the source
    Result<Movie> copy = OpenMovieFile(path);
    ASSERT_TRUE(copy) << copy.status().message();
    EXPECT_EQ(copy->importerSubtype, FourCC("MooV"));
    EXPECT_EQ(copy->tracks.front().media->timeScale, 44100);
    EXPECT_EQ(testing::ProbeField(path, "codec_name"), "pcm_s16le");
    EXPECT_EQ(testing::ProbeField(path, "duration_ts"), "44100");
    EXPECT_EQ(Render(*copy), testing::DecodeWithFfmpeg(path));
}

// Durations that do not fit 32 bits in their time scale are written in version-1 (64-bit) headers, not
// wrapped: a sound track of four samples that last 1.6e9 units each at 8000 units a second, shown whole.
TEST(MovieFile, DurationsBeyond32BitsAreWrittenWhole) {
    SoundMovieBoxes boxes;
    boxes.sampleDuration = 1600000000;
    Result<Movie> movie = ReadMovieBytes(boxes.Build());
    ASSERT_TRUE(movie) << movie.status().message();
    const TimeValue duration = movie->Duration();
    ASSERT_EQ(movie->tracks.front().media->Duration(), 6400000000);
    ASSERT_EQ(duration, 6400000000);

    MediaFolder folder;
    const std::string path = folder / "long.mov";
    ASSERT_TRUE(WriteMovieFile(*movie, path, MovieStorage::kSelfContained));
    Result<Movie> reread = OpenMovieFile(path);
    ASSERT_TRUE(reread) << reread.status().message();
    EXPECT_EQ(reread->Duration(), duration);
    EXPECT_EQ(reread->tracks.front().media->Duration(), duration);
    ASSERT_EQ(reread->tracks.front().edits.size(), 1u);
    EXPECT_EQ(reread->tracks.front().edits.front().duration, duration);
    // ffprobe: the stream's duration in its media's units, the movie's in seconds.
    EXPECT_EQ(testing::ProbeField(path, "duration_ts"), "6400000000");
    EXPECT_EQ(testing::RunTool("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'"),
              "800000.000000\n");
}

TEST(MovieFile, ReferenceStorageLeavesTheSamplesInTheirFile) {
    MediaFolder folder;
    const std::string wave = testing::MakeSox(folder, "in.wav", "-b 16 -c 2 -r 44100", "sine 440", 2);
    Result<Movie> source = OpenMovieFile(wave);
    ASSERT_TRUE(source);
    const std::string path = folder / "ref.mov";
    ASSERT_TRUE(WriteMovieFile(*source, path, MovieStorage::kReference));
    EXPECT_LT(std::filesystem::file_size(path), 2000u);
    Result<Movie> reference = OpenMovieFile(path);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->tracks.front().media->dataRefs.front().path, wave);
    EXPECT_EQ(Render(*reference), Render(*source));
}

TEST(MovieFile, EditsPlaceTheMediaOnTheTimeline) {
    MediaFolder folder;
    Result<Movie> source =
        OpenMovieFile(testing::MakeSox(folder, "in.wav", "-b 16 -c 2 -r 44100", "square 100", 0.5));
    ASSERT_TRUE(source);
    Movie later = *source;
    later.tracks.front().edits.insert(later.tracks.front().edits.begin(), Edit{22050, -1, kFixedOne});
    const std::string path = folder / "later.mov";
    ASSERT_TRUE(WriteMovieFile(later, path, MovieStorage::kSelfContained));
    Result<Movie> reread = OpenMovieFile(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->Duration(), 44100);
    const std::vector<int16_t> frames = Render(*reread);
    const std::vector<int16_t> original = Render(*source);
    ASSERT_EQ(frames.size(), 2u * 44100);
    EXPECT_EQ(frames[2 * 100], 0);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), frames.begin() + 2 * 22050));
}

TEST(MovieFile, DamagedFilesAreRefusedWithoutHarm) {
    MediaFolder folder;
    const std::string mov =
        testing::MakeFfmpeg(folder, "in.mov", "sine=frequency=440:sample_rate=8000", 0.05, "-c:a pcm_s16be");
    const std::vector<uint8_t> good = testing::ReadFile(mov);
    size_t refused = 0;
    for (size_t cut = 8; cut < good.size(); cut += 7) {
        const std::string path = folder / "cut.mov";
        testing::WriteFile(path, std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)));
        Result<Movie> movie = OpenMovieFile(path);
        if (!movie) {
            ++refused;
            continue;
        }
        (void)RenderAll(*movie, {44100, 2}, 0, movie->Duration());
    }
    EXPECT_GT(refused, 0u);
    // Every 32-bit field set to a huge value in turn.
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        std::vector<uint8_t> bad = good;
        bad[at] = 0x7F;
        bad[at + 1] = 0xFF;
        const std::string path = folder / "bad.mov";
        testing::WriteFile(path, bad);
        Result<Movie> movie = OpenMovieFile(path);
        if (movie && movie->Duration() < 10 * 44100)
            (void)RenderAll(*movie, {44100, 2}, 0, movie->Duration());
    }
}

TEST(MovieFile, SampleToChunkEntriesMustNotGoBackToEarlierChunks) {
    SoundMovieBoxes boxes;
    Result<Movie> plain = ReadMovieBytes(boxes.Build());
    ASSERT_TRUE(plain) << plain.status();
    EXPECT_EQ(plain->tracks.front().media->samples.SampleCount(), 4u);
    // Entries that start again at chunk 1 would read the same chunks over and over: a few thousand such
    // entries over many chunks make billions of samples.
    boxes.chunkRuns = {{1, 1}, {3, 1}, {1, 1}};
    Result<Movie> revisiting = ReadMovieBytes(boxes.Build());
    ASSERT_FALSE(revisiting);
    EXPECT_EQ(revisiting.status().code(), err::kInvalidMovie);
    // Entries of the same first chunk cover no chunk and are harmless.
    boxes.chunkRuns = {{1, 1}, {1, 1}, {3, 1}};
    Result<Movie> repeated = ReadMovieBytes(boxes.Build());
    ASSERT_TRUE(repeated) << repeated.status();
    EXPECT_EQ(repeated->tracks.front().media->samples.SampleCount(), 4u);
}

// 2^32 - 1 samples lasting 2^32 - 1 units each: more time than 64 bits count.
TEST(MovieFile, SampleDurationsMustFitTheTimeline) {
    SoundMovieBoxes boxes;
    boxes.chunks = 1;
    boxes.chunkRuns.front().second = UINT32_MAX;
    boxes.sampleDuration = UINT32_MAX;
    Result<Movie> movie = ReadMovieBytes(boxes.Build());
    EXPECT_EQ(movie.status().code(), err::kInvalidMovie);
}

// A version-2 description holds its rate as a double: rates no sound has are damaged data, since the
// renderer would make frames at that rate.
TEST(MovieFile, Version2SoundRatesMustBeRealOnes) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        double rate;
        bool read;
    } cases[] = {
        {8000, true},    {768000, true},     {kMaxSoundSampleRate, true}, {kMaxSoundSampleRate + 1, false},
        {4.4e12, false}, {kInfinity, false}, {std::nan(""), false},       {0, false},
        {-8000, false},
    };
    for (const auto& c : cases) {
        SoundMovieBoxes boxes;
        boxes.rateV2 = c.rate;
        Result<Movie> movie = ReadMovieBytes(boxes.Build());
        EXPECT_EQ(bool(movie), c.read) << c.rate << ": " << movie.status();
        if (movie)
            EXPECT_EQ(movie->tracks.front().media->descriptions.front().sampleRate, c.rate);
        else
            EXPECT_EQ(movie.status().code(), err::kInvalidMovie) << c.rate;
    }
}

TEST(MovieFile, DeeplyNestedSoundExtensionsDoNotExhaustTheStack) {
    SoundMovieBoxes boxes;
    constexpr size_t kDepth = 400000;
    BoxWriter nested;
    for (size_t i = 0; i < kDepth; ++i)
        nested.Begin(FourCC("wave"));
    for (size_t i = 0; i < kDepth; ++i)
        nested.End();
    boxes.extensions = nested.bytes();
    Result<Movie> movie = ReadMovieBytes(boxes.Build());
    ASSERT_TRUE(movie) << movie.status();
    EXPECT_EQ(movie->tracks.front().media->descriptions.front().channels, 1);
}

TEST(MovieFile, FramesShownOutOfDecodeOrderKeepTheirCompositionOffsets) {
    MediaFolder folder;
    // H.264 with B-frames: frames decode before they show.
    const std::string path =
        testing::MakeFfmpeg(folder, "b.mp4", "testsrc=size=64x48:rate=25", 1, "-c:v libx264 -bf 2 -g 25");
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status();
    std::string offsets;
    for (const SampleRun& run : movie->tracks.front().media->samples.Runs()) {
        for (uint32_t i = 0; i < run.count; ++i)
            offsets += std::to_string(run.compositionOffset) + "\n";
    }
    // ffprobe's presentation minus decoding time of each packet, in decode order.
    const std::string probed = testing::RunTool(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts,dts -of csv=p=0 '" + path + "'");
    std::string expected;
    for (const char* p = probed.c_str(); *p;) {
        char* end = nullptr;
        const long pts = std::strtol(p, &end, 10);
        const long dts = std::strtol(end + 1, &end, 10);
        expected += std::to_string(pts - dts) + "\n";
        p = *end ? end + 1 : end;
    }
    EXPECT_EQ(offsets, expected);
    EXPECT_NE(offsets.find_first_not_of("0\n"), std::string::npos);
}

TEST(MovieFile, FragmentsAddTheirSamplesToTheTracks) {
    using Base = FragmentedMovieBoxes::Base;
    using Run = FragmentedMovieBoxes::Run;
    using Traf = FragmentedMovieBoxes::TrackFragment;
    auto movie = [](std::vector<FragmentedMovieBoxes::Fragment> fragments) {
        FragmentedMovieBoxes boxes;
        boxes.fragments = std::move(fragments);
        return boxes;
    };
    FragmentedMovieBoxes trexDefaults = movie({{Traf({Run({"a", "b"}).WithoutSizes()})}});
    trexDefaults.trexDuration = 4;
    trexDefaults.trexSize = 1;
    FragmentedMovieBoxes twoTracks =
        movie({{Traf({Run({"ab"})}).From(Base::kAfterPrevious),
                Traf({Run({"cde"}), Run({"f"}).WithoutOffset()}).Of(2).From(Base::kAfterPrevious)}});
    twoTracks.tracks = 2;
    FragmentedMovieBoxes secondDescription = movie({{Traf({Run({"x"}), Run({"y"})}).Describe(2)}});
    secondDescription.descriptions = 2;
    FragmentedMovieBoxes cutShort = movie({{Traf({Run({"ab"})})}, {Traf({Run({"cd", "ef"})})}});
    cutShort.cutOff = 1;
    FragmentedMovieBoxes damagedTail = movie({{Traf({Run({"ab"})})}});
    BoxWriter damaged; // a 64-bit size running past the end
    damaged.U32(1);
    damaged.Code(FourCC("moof"));
    damaged.U64(1000);
    damaged.Zeros(8);
    damagedTail.tail = damaged.bytes();
    const struct {
        const char* what;
        FragmentedMovieBoxes boxes;
        std::vector<std::string> samples; // per track; none: the movie is refused as damaged
    } cases[] = {
        {"explicit base offsets, durations and sizes per sample",
         movie({{Traf({Run({"ab", "c"}, {10, 20})}).From(Base::kExplicit).At(0)},
                {Traf({Run({"def"}, {5})}).From(Base::kExplicit).At(30)}}),
         {"ab@0+10 c@10+20 def@30+5"}},
        {"offsets from the fragment's start, the header's defaults",
         movie({{Traf({Run({"ab", "cd", "ef"}).WithoutSizes()}).Defaults(7, 2)}}),
         {"ab@0+7 cd@7+7 ef@14+7"}},
        {"the movie's defaults of the track", trexDefaults, {"a@0+4 b@4+4"}},
        {"a track fragment's data follows the one before; a run without an offset follows the run before",
         twoTracks,
         {"ab@0+10", "cde@0+10 f@10+10"}},
        {"the header's sample description", secondDescription, {"x@0+10#2 y@10+10#2"}},
        {"a fragment that starts later lengthens the sample before it",
         movie({{Traf({Run({"a", "b"}, {10, 0})}).At(100)}, {Traf({Run({"c"}, {10})}).At(130)}}),
         {"a@0+10 b@10+20 c@30+10"}},
        {"a last sample without bytes or duration",
         movie({{Traf({Run({"ab", ""}, {10, 0})})}}),
         {"ab@0+10 @10+0"}},
        {"a recording cut short keeps the samples whose data is whole", cutShort, {"ab@0+10 cd@10+10"}},
        {"a damaged box after the fragments ends them", damagedTail, {"ab@0+10"}},
        {"no fragment", movie({}), {}},
        {"a track fragment of a track the movie lacks", movie({{Traf({Run({"a"})}).Of(9)}}), {}},
        {"a sample description the track lacks", movie({{Traf({Run({"a"})}).Describe(3)}}), {}},
        {"more time than can be counted",
         movie({{Traf({Run({}).WithoutSizes().Counting(UINT32_MAX)}).Defaults(UINT32_MAX, 0)}}),
         {}},
    };
    for (const auto& c : cases) {
        Result<Movie> read = ReadMovieBytes(c.boxes.Build());
        if (c.samples.empty()) {
            EXPECT_EQ(read.status().code(), err::kInvalidMovie) << c.what;
            continue;
        }
        ASSERT_TRUE(read) << c.what << ": " << read.status();
        std::vector<std::string> samples;
        for (const Track& track : read->tracks)
            samples.push_back(SampleList(*track.media));
        EXPECT_EQ(samples, c.samples) << c.what;
    }
}

// The first decode times of the tracks keep the tracks apart by as much; the earliest starts at 0.
TEST(MovieFile, FragmentsPlaceTheTracksByTheirFirstDecodeTimes) {
    using Run = FragmentedMovieBoxes::Run;
    using Traf = FragmentedMovieBoxes::TrackFragment;
    FragmentedMovieBoxes boxes;
    boxes.tracks = 2;
    boxes.fragments = {{Traf({Run({"ab", "c"})}).At(5000), Traf({Run({"d"})}).Of(2).At(5015)}};
    Result<Movie> movie = ReadMovieBytes(boxes.Build());
    ASSERT_TRUE(movie) << movie.status();
    auto edits = [](const Track& track) {
        std::string text;
        for (const Edit& edit : track.edits)
            text += std::to_string(edit.duration) + " from " + std::to_string(edit.mediaTime) + "; ";
        return text;
    };
    EXPECT_EQ(edits(movie->tracks[0]), "20 from 0; ");
    EXPECT_EQ(edits(movie->tracks[1]), "15 from -1; 10 from 0; ");
    EXPECT_EQ(movie->Duration(), 25);
}

// Each sound and video track as "kind samples bytes duration" (whole milliseconds), in track order.
std::string TrackFigures(const Movie& movie) {
    std::string figures;
    for (const Track& track : movie.tracks) {
        const Media& media = *track.media;
        if (media.type != kSoundMediaType && media.type != kVideoMediaType)
            continue;
        figures += (media.type == kSoundMediaType ? "audio " : "video ") +
                   std::to_string(media.samples.SampleCount()) + " " +
                   std::to_string(media.samples.DataSize()) + " " +
                   std::to_string(track.Duration() * 1000 / movie.timeScale) + "\n";
    }
    return figures;
}

// The same figures as ffprobe reads them: the packets of each stream, their bytes, the stream's duration.
std::string ProbedTrackFigures(const std::string& path) {
    const std::string streams = testing::RunTool(
        "ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 '" + path + "'");
    const std::string packets = testing::RunTool(
        "ffprobe -v error -show_entries packet=stream_index,size -of csv=p=0 '" + path + "'");
    std::vector<std::pair<uint64_t, uint64_t>> counted;
    for (size_t at = 0; at < packets.size();) {
        char* end = nullptr;
        const size_t stream = std::strtoul(packets.c_str() + at, &end, 10);
        const uint64_t size = std::strtoull(end + 1, &end, 10);
        counted.resize(std::max(counted.size(), stream + 1));
        ++counted[stream].first;
        counted[stream].second += size;
        at = size_t(end - packets.c_str()) + 1;
    }
    std::string figures;
    size_t index = 0;
    for (size_t at = 0; at < streams.size(); ++index) {
        const size_t comma = streams.find(',', at);
        const size_t line = streams.find('\n', at);
        const std::string kind = streams.substr(at, comma - at);
        if ((kind == "audio" || kind == "video") && index < counted.size())
            figures +=
                kind + " " + std::to_string(counted[index].first) + " " +
                std::to_string(counted[index].second) + " " +
                std::to_string(int64_t(std::strtod(streams.c_str() + comma + 1, nullptr) * 1000 + 1e-6)) +
                "\n";
        at = line + 1;
    }
    return figures;
}

// Files as ffmpeg writes them, which ffprobe reads: tracks whose last sample lasts no time, and
// fragmented movies (each 'moof' holding samples of the tracks) of several layouts. Their tracks hold
// the packets ffprobe reads, with their bytes and durations, whether read from the file or from memory.
TEST(MovieFile, FilesFfmpegWritesReadAsFfprobeReadsThem) {
    MediaFolder folder;
    const std::string av =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
        "sine=sample_rate=48000 -t 2 -g 25 -c:v libx264 -c:a aac ";
    testing::RunTool(av + "'" + folder / "plain.mp4" + "'");
    testing::WriteFile(folder / "text.srt",
                       std::vector<uint8_t>{'1', '\n', '0', '0', ':', '0', '0', ':',  '0', '0', ',', '0',
                                            '0', '0',  ' ', '-', '-', '>', ' ', '0',  '0', ':', '0', '0',
                                            ':', '0',  '1', ',', '0', '0', '0', '\n', 'h', 'i', '\n'});
    const struct {
        const char* what;
        std::string command; // writes OUT
    } cases[] = {
        {"a subtitle track ending in a sample of no duration",
         "ffmpeg -nostdin -loglevel error -i '" + folder / "plain.mp4" + "' -i '" + folder / "text.srt" +
             "' -c copy -c:s mov_text OUT"},
        {"a video track ending in a sample of no duration",
         "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v mpeg4 -f nut - | "
         "ffmpeg "
         "-nostdin -loglevel error -f nut -i - -c copy -bsf:v setts=duration=0 OUT"},
        {"fragments after an empty movie header", av + "-movflags frag_keyframe+empty_moov OUT"},
        {"fragments whose offsets count from their start",
         av + "-movflags frag_keyframe+empty_moov+default_base_moof OUT"},
        {"one track per fragment", av + "-movflags frag_keyframe+empty_moov+separate_moof OUT"},
        {"samples in the movie header and in fragments", av + "-movflags frag_keyframe OUT"},
        {"fragments with signed composition offsets", av + "-movflags cmaf OUT"},
        {"a movie header cut short at the end of the file, in its user data",
         av + "OUT && truncate -s -40 OUT"},
    };
    for (const auto& c : cases) {
        const std::string path = folder / "out.mp4";
        std::filesystem::remove(path);
        std::string command = c.command;
        for (size_t at; (at = command.find("OUT")) != std::string::npos;)
            command.replace(at, 3, "'" + path + "'");
        testing::RunTool(command);
        const std::string probed = ProbedTrackFigures(path);
        ASSERT_NE(probed, "") << c.what;
        Result<Movie> movie = ReadMovieFile(path);
        ASSERT_TRUE(movie) << c.what << ": " << movie.status();
        EXPECT_EQ(TrackFigures(*movie), probed) << c.what;
        Result<Movie> inMemory = ReadMovieBytes(std::make_shared<const Bytes>(testing::ReadFile(path)));
        ASSERT_TRUE(inMemory) << c.what << ": " << inMemory.status();
        EXPECT_EQ(TrackFigures(*inMemory), probed) << c.what;
    }
}

// A fragment's sample of uncompressed sound holds many frames; they play as the unfragmented file's.
TEST(MovieFile, FragmentsOfUncompressedSoundPlayAsTheWholeFile) {
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, "frag.mov", "sine=frequency=440:sample_rate=44100", 1,
                            "-ac 2 -c:a pcm_s16le -movflags frag_keyframe+empty_moov "
                            "-frag_duration 200000");
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status();
    EXPECT_EQ(movie->Duration() * 44100, 44100 * movie->timeScale);
    EXPECT_EQ(Render(*movie), testing::DecodeWithFfmpeg(path));
}

// A damaged box (a 64-bit size running past the movie header) ends the header where it stands: after
// the tracks, they are read; before any, the movie is damaged.
TEST(MovieFile, ADamagedBoxEndsTheMovieHeader) {
    MediaFolder folder;
    const std::string path =
        testing::MakeFfmpeg(folder, "in.mp4", "sine=frequency=440:sample_rate=8000", 0.5, "-c:a aac");
    Result<Movie> whole = ReadMovieFile(path);
    ASSERT_TRUE(whole) << whole.status();
    const std::vector<uint8_t> good = testing::ReadFile(path);
    const struct {
        const char* box;
        bool read;
    } cases[] = {{"udta", true}, {"trak", false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        const auto type = std::search(bad.begin(), bad.end(), c.box, c.box + 4);
        ASSERT_NE(type, bad.end()) << c.box;
        // Size 1: the 64-bit size is the next 8 bytes, a child's size and type.
        std::fill(type - 4, type, uint8_t(0));
        *(type - 1) = 1;
        const std::string damaged = folder / "damaged.mp4";
        testing::WriteFile(damaged, bad);
        Result<Movie> movie = ReadMovieFile(damaged);
        ASSERT_EQ(bool(movie), c.read) << c.box << ": " << movie.status();
        if (movie)
            EXPECT_EQ(TrackFigures(*movie), TrackFigures(*whole)) << c.box;
        else
            EXPECT_EQ(movie.status().code(), err::kInvalidMovie) << c.box;
    }
}

// 64-bit chunk offsets read as 32-bit ones do; chunks of a second description play in its format.
TEST(MovieFile, ChunkOffsetsAndDescriptionsOfEachChunk) {
    SoundMovieBoxes plain;
    plain.fill = 0x40; // +0.5 as a signed sample, -0.5 as an unsigned one
    SoundMovieBoxes wide = plain;
    wide.co64 = true;
    SoundMovieBoxes mixed = plain;
    mixed.rawDescription = true;
    mixed.chunkRuns = {{1, 1}, {3, 1}};
    mixed.chunkDescriptions = {1, 2};
    auto signs = [](const SoundMovieBoxes& boxes) {
        Result<Movie> movie = ReadMovieBytes(boxes.Build());
        EXPECT_TRUE(movie) << movie.status();
        std::string text;
        if (!movie)
            return text;
        Result<std::vector<int16_t>> frames = RenderAll(*movie, {8000, 1}, 0, movie->Duration());
        EXPECT_TRUE(frames) << frames.status();
        for (int16_t frame : frames ? *frames : std::vector<int16_t>())
            text += frame > 0 ? '+' : frame < 0 ? '-' : '0';
        return text;
    };
    EXPECT_EQ(signs(plain), "++++");
    EXPECT_EQ(signs(wide), "++++");
    EXPECT_EQ(signs(mixed), "++--");
}

} // namespace
} // namespace vell::media
