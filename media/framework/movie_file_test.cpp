#include "media/framework/movie_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "media/framework/box_writer.h"
#include "media/framework/importers.h"
#include "media/framework/renderer.h"
#include "media/framework/sound_formats.h"
#include "media/testing/media_fixtures.h"

namespace vell::media {
namespace {

using testing::MediaFolder;

// A movie of one 8-bit mono 'twos' sound track at 8000 Hz, one sample a chunk unless the sample-to-chunk
// entries (first chunk, samples per chunk) say otherwise; `extensions` follow the sound description.
// With rateV2 the description is a version-2 one holding that rate.
struct SoundMovieBoxes {
    std::vector<std::pair<uint32_t, uint32_t>> chunkRuns{{1, 1}};
    uint32_t chunks = 4;
    Bytes extensions;
    std::optional<double> rateV2;

    std::shared_ptr<const Bytes> Build() const {
        BoxWriter w;
        w.Begin(FourCC("mdat"));
        w.Zeros(chunks);
        w.End();
        w.Begin(FourCC("moov"));
        w.BeginFull(FourCC("mvhd"), 0, 0);
        w.Zeros(8);
        w.U32(8000); // time scale
        w.U32(chunks);
        w.U32(0x10000); // rate
        w.U16(0x100);   // volume
        w.Zeros(10 + 36 + 28);
        w.End();
        w.Begin(FourCC("trak"));
        w.BeginFull(FourCC("tkhd"), 0, 1);
        w.Zeros(8);
        w.U32(1); // track id
        w.Zeros(4);
        w.U32(chunks);
        w.Zeros(8 + 4);
        w.U16(0x100);
        w.Zeros(2 + 36 + 8);
        w.End();
        w.Begin(FourCC("mdia"));
        w.BeginFull(FourCC("mdhd"), 0, 0);
        w.Zeros(8);
        w.U32(8000);
        w.U32(chunks);
        w.Zeros(4);
        w.End();
        w.BeginFull(FourCC("hdlr"), 0, 0);
        w.Zeros(4);
        w.Code(kSoundMediaType);
        w.Zeros(12 + 1);
        w.End();
        w.Begin(FourCC("minf"));
        w.Begin(FourCC("stbl"));
        w.BeginFull(FourCC("stsd"), 0, 0);
        w.U32(1);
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
        w.End();
        w.BeginFull(FourCC("stts"), 0, 0); // every sample one unit long, as many as there may be
        w.U32(1);
        w.U32(UINT32_MAX);
        w.U32(1);
        w.End();
        w.BeginFull(FourCC("stsc"), 0, 0);
        w.U32(uint32_t(chunkRuns.size()));
        for (const auto& [firstChunk, samples] : chunkRuns) {
            w.U32(firstChunk);
            w.U32(samples);
            w.U32(1);
        }
        w.End();
        w.BeginFull(FourCC("stsz"), 0, 0);
        w.U32(1); // every sample one byte
        w.U32(chunks);
        w.End();
        w.BeginFull(FourCC("stco"), 0, 0);
        w.U32(chunks);
        for (uint32_t i = 0; i < chunks; ++i)
            w.U32(8 + i);
        w.End();
        w.End(); // stbl
        w.End(); // minf
        w.End(); // mdia
        w.End(); // trak
        w.End(); // moov
        return std::make_shared<const Bytes>(w.bytes());
    }
};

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

} // namespace
} // namespace vell::media
