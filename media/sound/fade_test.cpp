/*
 * Checks SanitizeFade against a table of requests over a ten-second duration at scale 600. It then
 * fades a generated constant signal and follows the envelope through the decoded samples, and
 * fades an AAC file that must go through PCM first. Expected values come from the tween's
 * truncated 8.8 volume applied to a half-scale signal of 16384.
 */
#include "media/sound/fade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/framework/importers.h"
#include "media/testing/media_fixtures.h"

namespace vell::sound {
namespace {

using testing::MediaFolder;

// One second in 16.16 fixed point.
constexpr int32_t kSecond = 1 << 16;

TEST(Fade, SanitizingTheRange) {
    struct Case {
        FadeRequest request;
        int32_t start, end;
        double level;
    };
    const media::TimeValue duration = 10 * 600;
    // In the last case, 11 s from the end gives -1 s, which falls back to 0. 12 s from the end
    // gives -2 s, which is replaced by the duration.
    const Case cases[] = {
        {{2 * kSecond, true, 0, true, 1, true}, 8 * kSecond, 10 * kSecond, 1}, // both from the end
        {{12 * kSecond, false, 20 * kSecond, false, 0.5, true},
         0,
         10 * kSecond,
         0.5}, // beyond: 0 and the duration
        {{5 * kSecond, false, 2 * kSecond, false, 1, true}, 2 * kSecond, 5 * kSecond, 1}, // swapped
        {{0, false, 4 * kSecond, false, 2, true}, 0, 4 * kSecond, 0},            // level 2 fading out: 0
        {{0, false, 4 * kSecond, false, 2, false}, 0, 4 * kSecond, 1},           // fading in: 1
        {{11 * kSecond, true, 12 * kSecond, true, 1, true}, 0, 10 * kSecond, 1}, // far from the end
    };
    for (const Case& c : cases) {
        const FadeRange range = SanitizeFade(c.request, duration, 600);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
        EXPECT_EQ(range.level, c.level);
    }
}

// A constant half-scale sound of ten seconds at 1000 Hz, so the envelope is the samples.
struct FadeFixture : ::testing::Test {
    MediaFolder folder;
    // A constant 0.5 decodes as 16384 in every sample.
    std::string source = testing::MakeFfmpeg(folder, "dc.wav", "aevalsrc=0.5:s=1000", 10, "-c:a pcm_s16le");

    std::vector<int16_t> Fade(FadeRequest request) {
        Result<media::Movie> movie = media::OpenMovieFile(source);
        EXPECT_TRUE(movie);
        MovieHolder holder(std::move(*movie));
        Result<std::string> result = FadeSound(holder, request);
        EXPECT_TRUE(result) << result.status().message();
        if (!result)
            return {};
        // The WAVE is expected at 44100 Hz whatever the source's rate, so the sample indices below
        // are seconds x 44100.
        EXPECT_EQ(testing::ProbeField(*result, "sample_rate"), "44100");
        return testing::DecodeWithFfmpeg(*result, 0, 1);
    }
};

TEST_F(FadeFixture, FadingOutTheLastTwoSecondsKeepsAllTen) {
    const std::vector<int16_t> out = Fade({2 * kSecond, true, 0, true, 1, true});
    ASSERT_EQ(out.size(), 10u * 44100);
    // At 4 s the fade has not begun, so the sample keeps the full 16384.
    EXPECT_EQ(out[44100 * 4], 16384); // before the fade: the track's own volume
    // In the fade: the tween's value trunc(255 - 255 k / n), as 8.8 volume.
    for (double t : {8.0, 8.5, 9.0, 9.9}) {
        // At 8.5 s: 255 - 255 x 0.25 = 191.25, which truncates to 191, so the sample is expected
        // near 16384 x 191 / 256 = 12224.
        const double value = std::trunc(255.0 - 255.0 * (t - 8) / 2);
        EXPECT_NEAR(out[size_t(t * 44100)], 16384 * value / 256, 1.0) << t;
    }
    EXPECT_LT(std::abs(out.back()), 200);
}

TEST_F(FadeFixture, FadingInKeepsTheSoundFromTheFadesStart) {
    const std::vector<int16_t> out = Fade({2 * kSecond, false, 4 * kSecond, false, 1, false});
    // Fading in over 2..4 s keeps 2..10 s, which is 8 s of samples.
    ASSERT_EQ(out.size(), 8u * 44100);
    EXPECT_EQ(out[0], 0);
    // The output's 1 s mark is halfway through the fade: 127.5 truncates to 127, giving 16384 x
    // 127 / 256 = 8128.
    EXPECT_NEAR(out[44100], 16384 * std::trunc(127.5) / 256, 1.0);
    // After the tween the volume stays at the last value it sent (255 of 256).
    EXPECT_EQ(out[44100 * 5], 16320);
}

TEST_F(FadeFixture, LevelTwoFadingOutIsSilentInTheFade) {
    // Level 2 fading out becomes level 0, so both tween values are 0 and only 0..2 s is kept.
    const std::vector<int16_t> out = Fade({0, false, 2 * kSecond, false, 2, true});
    ASSERT_EQ(out.size(), 2u * 44100);
    EXPECT_EQ(out[100], 0);
    EXPECT_EQ(out[44100], 0);
}

TEST(Fade, CompressedMpeg4AudioIsFadedThroughPcm) {
    MediaFolder folder;
    const std::string m4a = testing::MakeFfmpeg(folder, "tone.m4a", "sine=frequency=440", 3, "-c:a aac");
    Result<media::Movie> movie = media::OpenMovieFile(m4a);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->importerSubtype, FourCC("M4A "));
    MovieHolder holder(std::move(*movie));
    Result<std::string> result = FadeSound(holder, {1 * kSecond, false, 2 * kSecond, false, 1, true});
    ASSERT_TRUE(result) << result.status().message();
    // The fade out over 1..2 s keeps 0..2 s, which is 2 x 44100 = 88200 frames.
    EXPECT_EQ(testing::ProbeField(*result, "duration_ts"), "88200");
}

} // namespace
} // namespace vell::sound
