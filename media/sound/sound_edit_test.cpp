/*
 * Each test makes its source sounds with ffmpeg or sox inside a MediaFolder and opens them with
 * the framework's reader. It runs one edit and checks the written result with independent tools:
 * ExpectStandardWave for the format and layout, and decoded int16 samples compared against the
 * source. Samples are interleaved, so one second of stereo at 44100 Hz is 88200 values.
 */
#include "media/sound/sound_edit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/temporary_items.h"
#include "media/framework/importers.h"
#include "media/testing/media_fixtures.h"

namespace vell::sound {
namespace {

using testing::MediaFolder;

// A failed open is recorded as a test failure but still returns an empty Movie, so the test goes
// on and fails at its own checks instead of dereferencing a failed result.
media::Movie Open(const std::string& path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    EXPECT_TRUE(movie) << path << ": " << movie.status().message();
    return movie ? std::move(*movie) : media::Movie();
}

// A stereo sine whose channels differ, so that a swapped or shifted channel shows.
std::string StereoSine(const MediaFolder& folder, const std::string& name, double seconds) {
    // The pan filter keeps the sine on the left and puts -0.5 times it on the right. A left/right
    // swap or a one-sample shift therefore changes the decoded values.
    return testing::MakeFfmpeg(folder, name, "sine=frequency=440:sample_rate=44100", seconds,
                               "-af 'pan=stereo|c0=c0|c1=-0.5*c0' -c:a pcm_s16le");
}

void ExpectStandardWave(const std::string& path) {
    EXPECT_EQ(testing::ProbeField(path, "codec_name"), "pcm_s16le");
    EXPECT_EQ(testing::ProbeField(path, "sample_rate"), "44100");
    EXPECT_EQ(testing::ProbeField(path, "channels"), "2");
    // The data chunk holds the rest of the file.
    const std::vector<uint8_t> bytes = testing::ReadFile(path);
    ASSERT_GE(bytes.size(), 44u);
    // Bytes 40 to 43 of a canonical 44-byte WAVE header hold the data chunk size, little-endian.
    // For one second of 16-bit stereo that is 176400 in a file of 176444 bytes, so any other chunk
    // or padding fails this check.
    EXPECT_EQ(bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24, bytes.size() - 44);
}

TEST(ExtractSound, CutsExactlyTheRangeSampleForSample) {
    MediaFolder folder;
    const std::string source = StereoSine(folder, "source.wav", 3);
    // In 16.16 fixed point, 1 << 16 is 1.0 s and 2 << 16 is 2.0 s, so the cut is the second second
    // of the three.
    Result<std::string> result = ExtractSound(Open(source), 1 << 16, 2 << 16);
    ASSERT_TRUE(result) << result.status().message();
    ExpectStandardWave(*result);
    const std::vector<int16_t> all = testing::DecodeWithFfmpeg(source);
    const std::vector<int16_t> cut = testing::DecodeWithFfmpeg(*result);
    ASSERT_EQ(cut.size(), 2u * 44100);
    // The cut must equal the source starting at 2 * 44100 values, which is one second into the
    // interleaved stereo samples.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), all.begin() + 2 * 44100));
    // Ours reads it back the same.
    media::Movie reopened = Open(*result);
    // 44100 is the sample count of the one-second cut, as the framework reads it back.
    EXPECT_EQ(reopened.Duration(), 44100);
    // The result stays in the temporary-items folder.
    EXPECT_EQ(std::filesystem::path(*result).parent_path().string(), *TemporaryItemsFolder());
}

TEST(ExtractSound, AnEndBeforeTheStartIsRefusedAndLeavesNoFile) {
    MediaFolder folder;
    // The start is 1 << 16 (1.0 s) and the end 1 << 15 (0.5 s), so the range runs backwards.
    Result<std::string> result = ExtractSound(Open(StereoSine(folder, "source.wav", 1)), 1 << 16, 1 << 15);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.code(), err::kInvalidDuration);
    EXPECT_EQ(result.status().message(), "Could not extract sound.");
    // The refusal must leave nothing in the temporary-items folder.
    EXPECT_TRUE(std::filesystem::is_empty(*TemporaryItemsFolder()));
}

TEST(ExtractSound, CompressedSoundsAreCutToo) {
    MediaFolder folder;
    const std::string mp3 =
        testing::MakeFfmpeg(folder, "tone.mp3", "sine=frequency=1000", 2, "-c:a libmp3lame");
    // From 1 << 15 (0.5 s) to 3 << 15 (1.5 s) is one second, so 44100 samples are expected
    // although the source is MP3.
    Result<std::string> result = ExtractSound(Open(mp3), 1 << 15, 3 << 15);
    ASSERT_TRUE(result) << result.status().message();
    ExpectStandardWave(*result);
    EXPECT_EQ(testing::ProbeField(*result, "duration_ts"), "44100");
    // The last argument is passed as true to SoxStat. The tone must survive decoding and
    // re-encoding within 30 Hz of 1000 Hz.
    EXPECT_NEAR(testing::SoxStat(*result, "Rough   frequency", true), 1000, 30);
}

TEST(AppendSounds, MonoAfterStereoGivesThreeStereoSeconds) {
    MediaFolder folder;
    const std::string stereo = StereoSine(folder, "two.wav", 2);
    // The mono part is one second at 22050 Hz, so the result has to convert its rate and channel
    // count to match the stereo part. That gives 2 + 1 = 3 s at 44100.
    const std::string mono = testing::MakeSox(folder, "one.wav", "-b 16 -c 1 -r 22050", "sine 880", 1);
    Result<std::string> result = AppendSounds(Open(stereo), Open(mono));
    ASSERT_TRUE(result) << result.status().message();
    ExpectStandardWave(*result);
    const std::vector<int16_t> joined = testing::DecodeWithFfmpeg(*result);
    // Dividing by 2 gives frames; a two-frame tolerance leaves room for the rate conversion of the
    // mono part.
    ASSERT_NEAR(double(joined.size()) / 2, 3 * 44100, 2);
    const std::vector<int16_t> first = testing::DecodeWithFfmpeg(stereo);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), joined.begin()));
    // The mono part is the same on both channels.
    EXPECT_EQ(joined[2 * 100000], joined[2 * 100000 + 1]);
}

TEST(MixSounds, LastsAsLongAsTheLongerAndSumsSaturating) {
    MediaFolder folder;
    const std::string shortLoud =
        testing::MakeFfmpeg(folder, "a.wav", "aevalsrc=0.75:s=44100", 1, "-c:a pcm_s16le");
    const std::string longLoud =
        testing::MakeFfmpeg(folder, "b.wav", "aevalsrc=0.5:s=44100", 3, "-c:a pcm_s16le");
    Result<std::string> result = MixSounds(Open(shortLoud), Open(longLoud));
    ASSERT_TRUE(result) << result.status().message();
    // A WAVE file, as its name says.
    ExpectStandardWave(*result);
    const std::vector<int16_t> mix = testing::DecodeWithFfmpeg(*result);
    ASSERT_EQ(mix.size(), 2u * 3 * 44100);
    // At frame 1000 both sounds play: 24576 + 16384 = 40960 exceeds 32767, so the sum must be
    // clipped, not wrapped.
    EXPECT_EQ(mix[2 * 1000], 32767);   // 0.75 + 0.5 saturates
    // Frame 100000 is past the one-second sound, so only the 0.5 level of the longer sound
    // remains.
    EXPECT_EQ(mix[2 * 100000], 16384); // the longer alone
    EXPECT_EQ(mix[2 * 100000 + 1], 16384);
}

} // namespace
} // namespace vell::sound
