#include "media/framework/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/framework/importers.h"
#include "media/testing/media_fixtures.h"
#include "testing/memory_growth.h"

namespace vell::media {
namespace {

using testing::MediaFolder;

// A tone of its own in each channel: 300 Hz, 500 Hz, 700 Hz ... at a quarter of full scale.
std::string TonePerChannel(int channels) {
    std::string exprs;
    for (int c = 0; c < channels; ++c)
        exprs += (c ? "|" : "") + std::string("0.25*sin(2*PI*") + std::to_string(300 + 200 * c) + "*t)";
    return exprs;
}

// The amplitude of a tone in one channel of interleaved 16-bit frames (Goertzel), as a fraction of
// full scale.
double ToneLevel(const std::vector<int16_t>& frames, int channels, int channel, double hz, double rate) {
    const size_t count = frames.size() / size_t(channels);
    const double w = 2 * M_PI * hz / rate;
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s = frames[i * size_t(channels) + size_t(channel)] / 32768.0 + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2)) / double(count);
}

// Layouts of more than two channels made stereo as ffmpeg -ac 2 makes them: through our WAVE reader
// with the file's speaker mask, and through the FFmpeg importer with the usual layout of the count.
TEST(Renderer, MoreThanTwoChannelsAreDownmixedToStereoAsFfmpegDoes) {
    struct Case {
        const char* name;
        const char* layout;
        int channels;
        const char* options;
    };
    const Case cases[] = {
        {"five-one.wav", "5.1", 6, "-c:a pcm_s16le"},
        {"five-one-side.wav", "5.1(side)", 6, "-c:a pcm_s16le"},
        {"seven-one.wav", "7.1", 8, "-c:a pcm_s16le"},
        {"quad.wav", "quad", 4, "-c:a pcm_s16le"},
        {"three.wav", "3.0", 3, "-c:a pcm_s16le"},
        {"five-one.flac", "5.1", 6, "-c:a flac"},
    };
    MediaFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = "aevalsrc=exprs=" + TonePerChannel(c.channels) +
                                   ":channel_layout=" + c.layout + ":sample_rate=44100";
        const std::string path = testing::MakeFfmpeg(folder, c.name, source, 0.5, c.options);
        Result<Movie> movie = OpenMovieFile(path);
        ASSERT_TRUE(movie) << movie.status();
        Result<std::vector<int16_t>> rendered = RenderAll(*movie, {44100, 2}, 0, movie->Duration());
        ASSERT_TRUE(rendered) << rendered.status();
        const std::vector<int16_t> reference = testing::DecodeWithFfmpeg(path, 44100, 2);
        ASSERT_EQ(rendered->size(), reference.size());
        EXPECT_LE(testing::LargestDifference(*rendered, reference), 1);
    }
}

// The centre's tone reaches both sides at 0.293 of its level, each front at 0.414 its own side only, the
// LFE neither.
TEST(Renderer, TheCentreOfFiveOneReachesBothSides) {
    MediaFolder folder;
    const std::string path =
        testing::MakeSox(folder, "six.wav", "-r 44100 -b 16 -c 6",
                         "sine 300 sine 500 sine 700 sine 900 sine 1100 sine 1300 vol 0.25", 1);
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status();
    Result<std::vector<int16_t>> stereo = RenderAll(*movie, {44100, 2}, 0, movie->Duration());
    ASSERT_TRUE(stereo) << stereo.status();
    struct Tone {
        double hz;
        double left;
        double right;
    };
    const double front = 0.25 / (1 + 2 * M_SQRT1_2);
    const double centre = front * M_SQRT1_2;
    for (const Tone& t : {Tone{300, front, 0}, Tone{500, 0, front}, Tone{700, centre, centre},
                          Tone{900, 0, 0}, Tone{1100, centre, 0}, Tone{1300, 0, centre}}) {
        EXPECT_NEAR(ToneLevel(*stereo, 2, 0, t.hz, 44100), t.left, 0.002) << t.hz << " Hz, left";
        EXPECT_NEAR(ToneLevel(*stereo, 2, 1, t.hz, 44100), t.right, 0.002) << t.hz << " Hz, right";
    }
}

// At a slow speed a block of output takes a few frames of the sound, not a full feed: each block
// comes with at most a few blocks' worth of frames held (at 0.0002 a frame of the sound makes 5000).
TEST(Renderer, ASlowSpeedRendersBlockByBlock) {
    MediaFolder folder;
    const std::string path = testing::MakeFfmpeg(folder, "tone.wav", "sine=frequency=440:sample_rate=44100",
                                                 1.0, "-c:a pcm_s16le");
    Result<Movie> movie = OpenMovieFile(path);
    ASSERT_TRUE(movie) << movie.status();
    Result<std::unique_ptr<Renderer>> renderer = Renderer::Create(*movie, {44100, 2}, 0, movie->Duration());
    ASSERT_TRUE(renderer) << renderer.status();
    ASSERT_TRUE((*renderer)->SetSpeed(0.0002).ok());
    std::vector<int16_t> block(4096 * 2);
    const int64_t growth = vell::testing::ResidentGrowthOf([&] {
        for (int i = 0; i < 100; ++i) {
            Result<size_t> made = (*renderer)->Render(block);
            ASSERT_TRUE(made) << made.status();
            ASSERT_EQ(*made, 4096u);
        }
    });
    if (vell::testing::kResidentPeaksAreMeasurable) {
        EXPECT_LT(growth, int64_t{64} << 20);
    }
}

} // namespace
} // namespace vell::media
