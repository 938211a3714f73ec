/*
 * Tests the in-place PCM scaling against hand-worked sample tables and byte orders, then the whole
 * amplify path on files that sox and ffmpeg generate in a temporary media folder. The scaling
 * tests build little-endian buffers with LittleEndian, run ScalePcmSamples on them with a
 * three-channel 16-bit 'sowt' description, and read the results back with FromLittleEndian. The
 * end-to-end tests open a generated file, pass it to AmplifySound through a MovieHolder, and
 * compare the written movie's decoded samples, codec and rate with those of the source.
 */
#include "media/sound/amplify.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/byte_order.h"
#include "media/framework/importers.h"
#include "media/framework/sound_formats.h"
#include "media/testing/media_fixtures.h"

namespace vell::sound {
namespace {

using testing::MediaFolder;

// A bare PCM description: only format, channel count, sample size and rate are set, and the rate
// is always 44100.
media::SampleDescription Pcm(FourCC format, uint16_t channels, uint16_t bits) {
    media::SampleDescription d;
    d.format = format;
    d.channels = channels;
    d.sampleSize = bits;
    d.sampleRate = 44100;
    return d;
}

// Low byte first. The cast through uint16_t keeps a negative sample's two's complement bits, so
// -10000 (0xD8F0) is written as 0xF0 then 0xD8.
media::Bytes LittleEndian(std::initializer_list<int16_t> samples) {
    media::Bytes bytes;
    for (int16_t s : samples) {
        bytes.push_back(uint8_t(uint16_t(s)));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

// Reads two bytes per sample, and the i + 1 bound drops a trailing odd byte rather than reading
// past the end.
std::vector<int16_t> FromLittleEndian(const media::Bytes& bytes) {
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(LoadLE16(&bytes[i])));
    return samples;
}

TEST(ScalePcmSamples, FactorsCeilingsAndNormalising) {
    struct Case {
        std::initializer_list<int16_t> in;
        double factor, ceiling;
        std::vector<int16_t> out;
    };
    // Worked cases: 20000 x 2 runs over the half-scale limit and comes out as 16383, while -40000
    // stops at -16384. Normalising 16000 gives a factor of 32767 / 16000 = 2.048, so -8000 becomes
    // -16383.5, truncated to -16383, and 100 becomes 204. A factor of -1 turns -32768 into 32768,
    // which is limited to 32767. With the ceiling clamped to 0 the range is -1..0, so 150 becomes
    // 0 and -150 becomes -1.
    const Case cases[] = {
        {{10000, -10000, 20000, -20000}, 2, 0.5, {16383, -16384, 16383, -16384}},
        {{16000, -8000, 100}, 1, kNormalize, {32767, -16383, 204}}, // x 32767/16000
        {{0, 0, 0}, 5, kNormalize, {0, 0, 0}},                      // silence stays
        {{1000, -32768, 32767}, -1, 1, {-1000, 32767, -32767}},     // -1 inverts, no normalising
        {{-32768, 16000}, 1, kNormalize, {-32768, 32767}},          // -32768 does not count
        {{3, 5, 7, 9, 11, 13}, 3, 1, {9, 15, 21, 27, 33, 39}},      // three channels, every sample
        {{100, -100}, 1.5, -0.5, {0, -1}},                          // ceiling clamped to 0
    };
    for (const Case& c : cases) {
        media::Bytes bytes = LittleEndian(c.in);
        // Six samples with three channels make two frames, and every sample of each frame is
        // scaled.
        ASSERT_TRUE(ScalePcmSamples(bytes, Pcm(media::kFormatSowt, 3, 16), c.factor, c.ceiling));
        EXPECT_EQ(FromLittleEndian(bytes), c.out);
    }
}

TEST(ScalePcmSamples, EachFormatInItsOwnOrder) {
    media::Bytes big = {0x10, 0x00, 0xF0, 0x00}; // 4096, -4096 big-endian
    // 'twos' samples are read high byte first: 0x10 0x00 is 4096, and doubling it gives 0x20 0x00.
    ASSERT_TRUE(ScalePcmSamples(big, Pcm(media::kFormatTwos, 2, 16), 2, 1));
    EXPECT_EQ(big, (media::Bytes{0x20, 0x00, 0xE0, 0x00}));
    media::Bytes eight = {0x10, 0xF0, 0x7F}; // signed 8-bit: 16, -16, 127
    // 8-bit 'twos' samples are signed single bytes, and 127 x 2 stops at 127.
    ASSERT_TRUE(ScalePcmSamples(eight, Pcm(media::kFormatTwos, 1, 8), 2, 1));
    EXPECT_EQ(eight, (media::Bytes{0x20, 0xE0, 0x7F}));
    media::Bytes raw = {0x80};
    // 8-bit 'raw ' is refused with kNotImplemented, and a format that is neither PCM kind gets
    // kBadImageDescription.
    EXPECT_EQ(ScalePcmSamples(raw, Pcm(media::kFormatRaw, 1, 8), 2, 1).code(), err::kNotImplemented);
    EXPECT_EQ(ScalePcmSamples(raw, Pcm(media::kFormatUlaw, 1, 16), 2, 1).code(), err::kBadImageDescription);
}

TEST(AmplifySound, WritesAMovieOfTheScaledSamples) {
    MediaFolder folder;
    // Two sine channels at 22050 Hz, one second long.
    const std::string source =
        testing::MakeSox(folder, "in.aiff", "-b 16 -c 2 -r 22050", "sine 300 sine 500", 1);
    Result<media::Movie> movie = media::OpenMovieFile(source);
    ASSERT_TRUE(movie);
    MovieHolder holder(std::move(*movie));
    Result<std::string> result = AmplifySound(holder, 0.5, 1);
    ASSERT_TRUE(result) << result.status().message();
    EXPECT_EQ(result->substr(result->size() - 4), ".mov");
    // The written movie holds big-endian signed 16-bit PCM at the source's rate.
    EXPECT_EQ(testing::ProbeField(*result, "codec_name"), "pcm_s16be");
    EXPECT_EQ(testing::ProbeField(*result, "sample_rate"), "22050");
    const std::vector<int16_t> in = testing::DecodeWithFfmpeg(source);
    const std::vector<int16_t> out = testing::DecodeWithFfmpeg(*result);
    ASSERT_EQ(in.size(), out.size());
    // Every 101st sample is checked as the input halved and truncated toward zero.
    for (size_t i = 0; i < in.size(); i += 101)
        ASSERT_EQ(out[i], int16_t(std::trunc(in[i] * 0.5))) << i;
    // Our reader reads it back.
    Result<media::Movie> reread = media::OpenMovieFile(*result);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->importerSubtype, FourCC("MooV"));
}

TEST(AmplifySound, NormalisingACompressedSoundReachesFullScale) {
    MediaFolder folder;
    // An MP3 at a fifth of full volume, which must be converted to PCM before its peak can be
    // found and scaled to 32767.
    const std::string mp3 =
        testing::MakeFfmpeg(folder, "quiet.mp3", "sine=frequency=440", 1, "-af volume=0.2 -c:a libmp3lame");
    Result<media::Movie> movie = media::OpenMovieFile(mp3);
    ASSERT_TRUE(movie);
    MovieHolder holder(std::move(*movie));
    Result<std::string> result = AmplifySound(holder, 1, kNormalize);
    ASSERT_TRUE(result) << result.status().message();
    EXPECT_EQ(testing::Peak(testing::DecodeWithFfmpeg(*result)), 32767);
}

TEST(AmplifySound, EightBitWaveIsNotScaled) {
    MediaFolder folder;
    const std::string source = testing::MakeSox(folder, "eight.wav", "-b 8 -c 1 -r 8000", "sine 300", 0.1);
    Result<media::Movie> movie = media::OpenMovieFile(source);
    ASSERT_TRUE(movie);
    MovieHolder holder(std::move(*movie));
    // An 8-bit WAVE source fails with kNotImplemented, the same code the scaling test expects for
    // 8-bit 'raw '.
    EXPECT_EQ(AmplifySound(holder, 2, 1).code(), err::kNotImplemented);
}

} // namespace
} // namespace vell::sound
