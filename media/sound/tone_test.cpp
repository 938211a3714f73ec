/*
 * Tests tone synthesis. It checks note and waveform names, each generator's samples against its
 * formula on both channels, and that only the flagged channels carry the tone. It also checks the
 * refusal of frequencies without a period and of oversized tones. The 8-bit 'snd ' resource must
 * match the rendered mix of the stereo tone byte for byte, and sox must hear it at 440 Hz. Tones
 * are checked through media::RenderAll and, where stated, through sox on an exported WAVE file.
 */
#include "media/sound/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "media/framework/renderer.h"
#include "media/framework/snd_resource.h"
#include "media/sound/sound_conversion.h"
#include "media/testing/media_fixtures.h"

namespace vell::sound {
namespace {

using testing::MediaFolder;

TEST(Tone, NotesByName) {
    struct Case {
        const char* note;
        double hertz; // 0: refused
    };
    const Case cases[] = {
        {"A4", 440},  {"a4", 440},    {"c1", 32.703},  {"H8", 7902.1},  {"Bb4", 440},
        {"BB4", 440}, {"B4", 466.16}, {"C#4", 277.18}, {"B#8", 7902.1}, {"A4 and more", 440},
        {"H#8", 0},   {"Cb1", 0},     {"A9", 0},       {"A0", 0},       {"J4", 0},
        {"", 0},      {"A", 0},       {"#4", 0},
    };
    for (const Case& c : cases) {
        Result<int32_t> frequency = NoteToFrequency(c.note);
        if (c.hertz == 0) {
            EXPECT_EQ(frequency.code(), err::kParamError) << c.note;
        } else {
            ASSERT_TRUE(frequency) << c.note;
            // The tolerance is one unit of 16.16 fixed point.
            EXPECT_NEAR(*frequency / 65536.0, c.hertz, 1.0 / 65536) << c.note;
        }
    }
}

TEST(Tone, WaveformNames) {
    const std::pair<const char*, int> cases[] = {
        {"sin", 256},   {"SINE", 256}, {"square", 512}, {"Rectangle", 512}, {"saw", 768}, {"sawtooth", 768},
        {"silence", 0}, {"none", 0},   {"noise", 1024}, {"triangle", -1},   {"", -1}};
    for (auto [name, flags] : cases) {
        Result<uint16_t> parsed = ParseWaveformName(name);
        if (flags < 0)
            EXPECT_EQ(parsed.code(), err::kParamError) << name;
        else
            EXPECT_EQ(parsed.ok() ? int(*parsed) : -2, flags) << name;
    }
}

// The 16-bit samples of a tone as the generators define them.
int16_t Expected(uint16_t waveform, uint64_t k, double f) {
    // Rate 44100 and phase 0 match what CreateToneMovie passes to the generators.
    const double r = 44100;
    switch (waveform) {
    case kWaveSquare:
        return f * double(k) / r - std::floor(f * double(k) / r) > 0.5 ? 32767 : -32768;
    case kWaveSawtooth: {
        const double p = r / f;
        return int16_t(std::trunc((double(k % uint64_t(p)) / p - 0.5) * 65535));
    }
    case kWaveSilence:
        return 0;
    default:
        return int16_t(std::trunc(32767 * std::sin(2 * std::numbers::pi * f * double(k) / r)));
    }
}

TEST(Tone, GeneratorsFollowTheirFormulasOnBothChannels) {
    for (uint16_t waveform : {kWaveSine, kWaveSquare, kWaveSawtooth, kWaveSilence}) {
        // A duration of 1 << 14 is 0.25 s, so 44100 × 0.25 = 11025 frames. Flags 0x13 are left,
        // right and 16-bit.
        Result<media::Movie> tone = CreateToneMovie(1 << 14, 1000 << 16, waveform | 0x13);
        ASSERT_TRUE(tone);
        Result<std::vector<int16_t>> frames = media::RenderAll(*tone, {44100, 2}, 0, tone->Duration());
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->size(), 2u * 11025);
        // Every 37th frame is compared, not every frame.
        for (uint64_t k = 0; k < 11025; k += 37) {
            ASSERT_EQ((*frames)[2 * k], Expected(waveform, k, 1000)) << waveform << " frame " << k;
            ASSERT_EQ((*frames)[2 * k + 1], Expected(waveform, k, 1000)) << waveform << " frame " << k;
        }
    }
}

// sox's largest magnitude of one channel (1 or 2) of the file, from 0 to 1.
double SoxChannelPeak(const std::string& path, int channel) {
    const std::string out =
        testing::RunTool("sox '" + path + "' -n remix " + std::to_string(channel) + " stat 2>&1");
    const size_t at = out.find("Maximum amplitude:");
    EXPECT_NE(at, std::string::npos) << out;
    // Returns −1 when sox prints no amplitude line, so the comparisons with 0 and 0.5 fail.
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + out.find(':', at) + 1, nullptr);
}

TEST(Tone, OnlyTheFlaggedChannelCarriesTheSignal) {
    Result<media::Movie> tone = CreateToneMovie(1 << 14, 1000 << 16, kWaveSquare | kTone16Bit | kToneRight);
    ASSERT_TRUE(tone);
    Result<std::vector<int16_t>> frames = media::RenderAll(*tone, {44100, 2}, 0, tone->Duration());
    ASSERT_TRUE(frames);
    EXPECT_EQ((*frames)[0], 0);
    // Square at frame 0: the position 0 − floor(0) = 0 is not above 0.5, so the sample is −32768.
    EXPECT_EQ((*frames)[1], -32768);
}

// The channel that does not carry the tone is silent over the whole tone, as our renderer and sox read it.
TEST(Tone, TheChannelWithoutTheToneIsSilentThroughout) {
    MediaFolder folder;
    for (uint16_t waveform : {kWaveSquare, kWaveNoise}) {
        for (uint16_t carrying : {kToneLeft, kToneRight}) {
            Result<media::Movie> tone =
                CreateToneMovie(1 << 14, 1000 << 16, waveform | kTone16Bit | carrying);
            ASSERT_TRUE(tone);
            Result<std::vector<int16_t>> frames = media::RenderAll(*tone, {44100, 2}, 0, tone->Duration());
            ASSERT_TRUE(frames);
            ASSERT_EQ(frames->size(), 2u * 11025);
            const size_t silent = carrying == kToneLeft ? 1 : 0;
            int silentPeak = 0, carriedPeak = 0;
            for (size_t k = 0; k < frames->size(); k += 2) {
                silentPeak = std::max(silentPeak, std::abs(int((*frames)[k + silent])));
                carriedPeak = std::max(carriedPeak, std::abs(int((*frames)[k + 1 - silent])));
            }
            EXPECT_EQ(silentPeak, 0) << waveform << " " << carrying;
            // Noise is included because each sample comes from rand() rather than from a formula.
            // Above 16384 means the carried channel reaches more than half of full scale.
            EXPECT_GT(carriedPeak, 16384) << waveform << " " << carrying;

            const std::string path = (folder.path() / "tone.wav").string();
            ASSERT_TRUE(ExportMovieAudioAsWave(*tone, path));
            // Channel numbers given to sox start at 1, so the silent channel is silent + 1.
            EXPECT_EQ(SoxChannelPeak(path, int(silent) + 1), 0.0) << waveform << " " << carrying;
            EXPECT_GT(SoxChannelPeak(path, 2 - int(silent)), 0.5) << waveform << " " << carrying;
        }
    }
}

TEST(Tone, FrequenciesWithoutAPeriodAreRefused) {
    for (int32_t frequency : {0, -(440 << 16)})
        EXPECT_EQ(CreateToneMovie(1 << 16, frequency, kWaveSawtooth | 0x13).code(), err::kParamError)
            << frequency;
    media::Media media;
    media.type = media::kSoundMediaType;
    // 8001 Hz at an 8000 Hz rate is above the rate and is refused. A frequency equal to the rate,
    // a period of one sample, is accepted.
    EXPECT_EQ(SynthesizeTone(1 << 16, 8000u << 16, 8001 << 16, media, kWaveSawtooth | 0x13, nullptr).code(),
              err::kParamError);
    EXPECT_TRUE(SynthesizeTone(1 << 16, 8000u << 16, 8000 << 16, media, kWaveSawtooth | 0x13, nullptr));
    // 1 << 16 is 1 s, so 8000 frames at 8000 Hz.
    EXPECT_EQ(media.Duration(), 8000);
}

TEST(Tone, TheLongestDurationIsSizedIn64BitsAndRefusedWithoutTakingMemory) {
    // 32767 s of 16-bit stereo is 5.8 GB: more than 32 bits count, and more than is made in memory.
    EXPECT_EQ(CreateToneMovie(0x7FFFFFFF, 440 << 16, kWaveSine | 0x13).code(), err::kMemoryFull);
    // The resource path sizes its tone as two channels, like the stereo tone, so it is refused
    // with the same code.
    EXPECT_EQ(CreateToneSoundResource(kWaveSawtooth, 0x7FFFFFFF, 440 << 16).code(), err::kMemoryFull);
}

// The resource of a wave that is the same on both channels is made without the stereo tone: byte for
// byte the mix of that tone as the renderer makes it, for every waveform, odd lengths and frequencies;
// and refused as that tone is.
TEST(Tone, SoundResourceIsTheRenderedMixOfTheStereoTone) {
    struct Case {
        uint16_t waveform;
        int32_t duration;
        int32_t frequency;
    };
    // The odd durations give fractional frame counts that are dropped: 12345 / 65536 × 44100 ≈
    // 8307.1 gives 8307 frames. A duration of 1 gives 0.67, so 0 frames. At 22050 Hz the sawtooth
    // period is exactly 2 samples.
    const Case cases[] = {{kWaveSine, 1 << 16, *NoteToFrequency("A4")},
                          {kWaveSine, 12345, 1000 << 16},
                          {kWaveSquare, 3 << 15, 220 << 16},
                          {kWaveSawtooth, 40000, 331 << 16},
                          {kWaveSawtooth, 1 << 14, 22050 << 16},
                          {kWaveSquare, 1 << 14, 0},
                          {kWaveSilence, 1 << 14, 440 << 16},
                          {kWaveSine, 1, 440 << 16}};
    for (const Case& c : cases) {
        Result<media::Movie> tone = CreateToneMovie(
            c.duration, c.frequency, uint16_t(c.waveform | kTone16Bit | kToneLeft | kToneRight));
        Result<media::Bytes> made = CreateToneSoundResource(c.waveform, c.duration, c.frequency);
        if (!tone) {
            // When the stereo tone is refused, only the error codes are compared.
            EXPECT_EQ(made.code(), tone.code()) << c.frequency;
            continue;
        }
        Result<media::Bytes> rendered = SoundResourceOf(*tone);
        ASSERT_TRUE(rendered);
        ASSERT_TRUE(made) << made.status().message();
        EXPECT_EQ(*made, *rendered) << c.waveform << " " << c.duration << " " << c.frequency;
    }
}

TEST(Tone, SoundResourceIsAnEightBitMonoSineThatSoxHearsAt440) {
    MediaFolder folder;
    // 1 << 15 is 0.5 s, so 22050 frames.
    Result<media::Bytes> resource = CreateToneSoundResource(kWaveSine, 1 << 15, *NoteToFrequency("A4"));
    ASSERT_TRUE(resource);
    // Big-endian, as a container's stream holds it.
    media::Bytes native = *resource;
    ASSERT_TRUE(media::IsBigEndianSndResource(native));
    // The resource is parsed only after it is swapped to native order.
    ASSERT_TRUE(media::SwapSndResourceToNative(native));
    Result<media::SndSound> sound = media::ParseSndResource(native);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->frames, 22050u);
    EXPECT_EQ(sound->description.format, FourCC("raw "));
    EXPECT_EQ(sound->description.sampleRate, 44100);
    const std::string raw = folder / "tone.raw";
    testing::WriteFile(raw, media::Bytes(native.begin() + sound->dataOffset, native.end()));
    const std::string wav = folder / "tone.wav";
    // sox reads the data as unsigned 8-bit, which is how the resource stores it: the high byte
    // plus 128.
    testing::RunTool("sox -t raw -r 44100 -e unsigned -b 8 -c 1 '" + raw + "' '" + wav + "'");
    EXPECT_NEAR(testing::SoxStat(wav, "Rough   frequency"), 440, 10);
    EXPECT_NEAR(testing::SoxStat(wav, "Maximum amplitude"), 1.0, 0.01);
}

TEST(Tone, ChimeIsThreeRisingNotesAfterAShortSilence) {
    // 10922 / 65536 × 44100 ≈ 7349.4 gives 7349 frames per note. The lead-in of 256 / 65536 ×
    // 44100 ≈ 172.3 gives 172 frames. The lead-in is synthesized with only the low flag byte, so
    // its waveform bits are 0, which is silence.
    Result<media::Movie> chime = CreateChimeMovie(10922, 44100u << 16, kWaveSine | kTone16Bit, false);
    ASSERT_TRUE(chime);
    // 172 frames of silence, then three notes of 7349 frames.
    EXPECT_EQ(chime->Duration(), 172 + 3 * 7349);
    Result<std::vector<int16_t>> frames = media::RenderAll(*chime, {44100, 1}, 0, chime->Duration());
    ASSERT_TRUE(frames);
    // Frame 100 lies within the 172 silent frames. Frame 182 is inside the first note, whose phase
    // carries on from the silence.
    EXPECT_EQ((*frames)[100], 0);
    EXPECT_NE((*frames)[172 + 10], 0);
}

} // namespace
} // namespace vell::sound
