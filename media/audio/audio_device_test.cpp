/*
 * Tests the audio device layer through its public functions: a capture output on a virtual clock,
 * the environment parser, output devices that cannot be opened, and the built-in inputs with their
 * listing. The capture fixture gives each test its own folder and clock, so a test moves time only
 * with clock.Advance and reads back what the device wrote by decoding the WAVE with ffmpeg. The
 * input tests check returned frame counts against the frames each span can hold, and compare
 * samples with values worked out from the tone formula or decoded from a sox-made file.
 */
#include "media/audio/audio_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "media/framework/importers.h"
#include "media/framework/renderer.h"
#include "media/testing/media_fixtures.h"

namespace vell::audio {
namespace {

using vell::testing::MediaFolder;

// Builds interleaved stereo frames by pushing left, then right, for each frame, so 100 frames give
// 200 samples.
std::vector<int16_t> Constant(size_t frames, int16_t left, int16_t right) {
    std::vector<int16_t> samples;
    for (size_t i = 0; i < frames; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

// Decodes the captured WAVE into interleaved 16-bit samples, the same layout that was written, so
// indices can be compared directly.
std::vector<int16_t> ReadCapture(const std::string& path) {
    return vell::testing::DecodeWithFfmpeg(path);
}

// A device that captures into a file of a folder of its own, on a clock the test advances.
class CapturingOutputDevice : public ::testing::Test {
protected:
    // The capture path lies inside this test's own folder, so captures of different tests never
    // share a file. The device is bound to the fixture's VirtualClock, and ASSERT_TRUE stops the
    // test before `device` is used if opening fails.
    void SetUp() override {
        settings.output = DeviceSettings::Output::kCapture;
        settings.capturePath = folder / "capture.wav";
        auto opened = OpenOutputDevice(settings, clock);
        ASSERT_TRUE(opened);
        device = std::move(*opened);
    }

    // Members are destroyed in reverse order, so the device goes first, while the clock it was
    // given and the folder holding its capture still exist.
    MediaFolder folder;
    DeviceSettings settings;
    platform::corefoundation::VirtualClock clock;
    std::unique_ptr<OutputDevice> device;
};

// Both streams open before the clock moves, so both begin at frame 0. The device emits only as far
// as every open stream has written: 0 frames after the first writes 100, then 50 once the second
// writes 50. Leaving the block ends both streams, so all 100 frames become final. Left of frame 0
// is 30000 + 10000 = 40000, clamped to 32767; right is -100 + -32000 = -32100, which still fits.
// Sample 100 is the left of frame 50.
TEST_F(CapturingOutputDevice, CaptureMixesOverlappingStreamsAndSaturates) {
    {
        auto first = device->OpenStream();
        auto second = device->OpenStream();
        EXPECT_EQ(first->StartFrame(), 0u);
        EXPECT_EQ(second->StartFrame(), 0u);
        ASSERT_TRUE(first->Write(Constant(100, 30000, -100)));
        // Nothing is final while the second stream has not passed it.
        EXPECT_EQ(device->FramesEmitted(), 0u);
        ASSERT_TRUE(second->Write(Constant(50, 10000, -32000)));
        EXPECT_EQ(device->FramesEmitted(), 50u);
    }
    EXPECT_EQ(device->FramesEmitted(), 100u);
    std::vector<int16_t> captured = ReadCapture(settings.capturePath);
    ASSERT_EQ(captured.size(), 200u);
    EXPECT_EQ(captured[0], 32767);   // 30000 + 10000 saturates
    EXPECT_EQ(captured[1], -32100);  // -100 - 32000
    EXPECT_EQ(captured[100], 30000); // the first stream alone after the second ended
    EXPECT_EQ(vell::testing::ProbeField(settings.capturePath, "sample_rate"), "44100");
}

// Half a second at 44100 Hz is 22050 frames, so the second stream starts there. After both streams
// end, the clock jumps 10 s with nothing playing, yet the third stream starts at the frames
// already emitted rather than 10 s of frames later.
TEST_F(CapturingOutputDevice, StreamsStartAtTheClocksPresentAndIdleTimeIsNotCaptured) {
    auto first = device->OpenStream();
    clock.Advance(0.5);
    auto second = device->OpenStream();
    EXPECT_EQ(second->StartFrame(), 22050u);
    first.reset();
    second.reset();
    clock.Advance(10); // nobody plays
    auto third = device->OpenStream();
    EXPECT_EQ(third->StartFrame(), device->FramesEmitted());
}

// Each case sets all three variables and checks only whether parsing succeeds. A zero or
// non-numeric tone, an empty capture path, and a waveOut number that is empty, negative, trailed
// by letters or beyond a uint32_t (99999999999 > 4294967295) are all refused.
TEST(DeviceSettings, FromTheEnvironment) {
    struct Case {
        const char* output;
        const char* clock;
        const char* input;
        bool ok;
    };
    const Case cases[] = {
        {"null", "real", "silence", true},
        {"capture:/tmp/x.wav", "virtual", "tone", true},
        {"alsa:hw:0", "real", "tone:1000", true},
        {"speaker", "real", "silence", false},
        {"null", "fast", "silence", false},
        {"null", "real", "tone:0", false},
        {"null", "real", "tone:abc", false},
        {"null", "real", "file:/x.wav", true},
        {"capture:", "real", "silence", false},
        {"waveout", "real", "silence", true},
        {"waveout:3", "real", "silence", true},
        {"waveout:", "real", "silence", false},
        {"waveout:-1", "real", "silence", false},
        {"waveout:2x", "real", "silence", false},
        {"waveout:99999999999", "real", "silence", false},
    };
    // setenv's last argument 1 overwrites the value left by the previous case.
    for (const Case& c : cases) {
        setenv("VELLARION_AUDIO_OUTPUT", c.output, 1);
        setenv("VELLARION_AUDIO_CLOCK", c.clock, 1);
        setenv("VELLARION_AUDIO_INPUT", c.input, 1);
        vell::Result<DeviceSettings> settings = SettingsFromEnvironment();
        EXPECT_EQ(settings.ok(), c.ok) << c.output << " " << c.clock << " " << c.input;
    }
    setenv("VELLARION_AUDIO_OUTPUT", "capture:/tmp/x.wav", 1);
    setenv("VELLARION_AUDIO_CLOCK", "virtual", 1);
    setenv("VELLARION_AUDIO_INPUT", "tone:1000", 1);
    vell::Result<DeviceSettings> settings = SettingsFromEnvironment();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->output, DeviceSettings::Output::kCapture);
    EXPECT_EQ(settings->capturePath, "/tmp/x.wav");
    EXPECT_TRUE(settings->virtualClock);
    EXPECT_EQ(settings->toneHz, 1000);
    // Only the output variable changes here; the clock and input values set above stay in place.
    setenv("VELLARION_AUDIO_OUTPUT", "waveout", 1);
    settings = SettingsFromEnvironment();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->output, DeviceSettings::Output::kWaveOut);
    EXPECT_EQ(settings->waveOutDevice, std::nullopt);
    setenv("VELLARION_AUDIO_OUTPUT", "waveout:3", 1);
    settings = SettingsFromEnvironment();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->waveOutDevice, 3u);
    // Removing the variables leaves later tests in this process with the defaults.
    unsetenv("VELLARION_AUDIO_OUTPUT");
    unsetenv("VELLARION_AUDIO_CLOCK");
    unsetenv("VELLARION_AUDIO_INPUT");
}

// A device that is not there (an ALSA card of no machine here; waveOut, which Linux has not) is -200.
TEST(OutputDevice, AMissingDeviceFailsCleanly) {
    // Each setting names a device this machine does not have, and opening it must fail with
    // kNoSoundHardware rather than yield a device.
    DeviceSettings alsa;
    alsa.output = DeviceSettings::Output::kAlsa;
    alsa.alsaDevice = "hw:97";
    DeviceSettings waveOut;
    waveOut.output = DeviceSettings::Output::kWaveOut;
    for (const DeviceSettings& settings : {alsa, waveOut}) {
        auto device = OpenOutputDevice(settings, platform::corefoundation::RealClock());
        ASSERT_FALSE(device);
        EXPECT_EQ(device.code(), vell::err::kNoSoundHardware);
    }
}

// At 44100 Hz a 441 Hz tone has a period of 100 frames, so frame 25 is the quarter period where
// the sine is 1. At half scale that gives 16383 on both channels, and frame 0 gives 0.
TEST(InputDevice, ToneSilenceAndFile) {
    DeviceSettings settings;
    settings.input = DeviceSettings::Input::kTone;
    settings.toneHz = 441;
    auto tone = OpenInputDevice(settings, 2);
    ASSERT_TRUE(tone);
    // 200 samples hold 100 stereo frames, and Read counts frames, so it returns 100 and not 200.
    std::vector<int16_t> frames(2 * 100);
    EXPECT_EQ((*tone)->Read(frames).value(), 100u);
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[2 * 25], 16383); // a quarter period of 441 Hz is 25 frames
    EXPECT_EQ(frames[2 * 25 + 1], 16383);
    // At 22050 Hz the quarter period is half as many frames.
    auto slowTone = OpenInputDevice(settings, 1, 22050);
    ASSERT_TRUE(slowTone);
    EXPECT_EQ((*slowTone)->SampleRate(), 22050u);
    // Mono, so 20 samples are 20 frames.
    std::vector<int16_t> slow(20);
    ASSERT_TRUE((*slowTone)->Read(slow));
    // At 22050 Hz the period is 50 frames and the quarter falls at 12.5, so frame 12 is no peak.
    // The expected value applies the tone formula with truncation toward zero.
    EXPECT_EQ(slow[12], int16_t(std::trunc(16383 * std::sin(2 * M_PI * 441 * 12 / 22050.0))));

    settings.input = DeviceSettings::Input::kSilence;
    auto silence = OpenInputDevice(settings, 1);
    ASSERT_TRUE(silence);
    EXPECT_FALSE((*silence)->IsFinite());
    // Prefilled with 7, so the all-zero check proves Read overwrote every sample.
    std::vector<int16_t> quiet(10, 7);
    EXPECT_EQ((*silence)->Read(quiet).value(), 10u);
    EXPECT_EQ(quiet, std::vector<int16_t>(10, 0));

    MediaFolder folder;
    settings.input = DeviceSettings::Input::kFile;
    // 0.01 s of mono at 44100 Hz is 441 frames.
    settings.inputFile = vell::testing::MakeSox(folder, "in.wav", "-b 16 -c 1 -r 44100", "square 100", 0.01);
    auto file = OpenInputDevice(settings, 1);
    ASSERT_TRUE(file);
    EXPECT_TRUE((*file)->IsFinite());
    std::vector<int16_t> read(1000, 7);
    // Only the frames before the end count; silence follows.
    EXPECT_EQ((*file)->Read(read).value(), 441u);
    const std::vector<int16_t> expected = vell::testing::DecodeWithFfmpeg(settings.inputFile);
    ASSERT_EQ(expected.size(), 441u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin()));
    EXPECT_EQ(read[441], 0);
    // Once the file has ended, a further Read counts no frames.
    EXPECT_EQ((*file)->Read(read).value(), 0u);
    // Opening fails for 3 channels, a rate of 0, and one frame per second above
    // kMaxInputSampleRate.
    EXPECT_EQ(OpenInputDevice(settings, 3).code(), vell::err::kParamError);
    EXPECT_EQ(OpenInputDevice(settings, 1, 0).code(), vell::err::kParamError);
    EXPECT_EQ(OpenInputDevice(settings, 1, kMaxInputSampleRate + 1).code(), vell::err::kParamError);
}

// The listing does not open the file, so a path that does not exist is still listed first, named
// by its base name. The tone's name shows the default 440 Hz. With silence configured, only
// silence and tone are listed, silence first. Opening by UID works for the tone at 8000 Hz, but
// the file UID is refused when the file is not configured, as is an unknown UID.
TEST(InputDevice, TheConfiguredInputIsTheDefaultAndTheOthersFollow) {
    DeviceSettings settings;
    settings.input = DeviceSettings::Input::kFile;
    settings.inputFile = "/no/such/take.wav";
    std::vector<InputDeviceInfo> devices = ListInputDevices(settings);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].uid, "vellarion:file");
    EXPECT_EQ(devices[0].name, "File (take.wav)");
    EXPECT_EQ(devices[1].uid, "vellarion:silence");
    EXPECT_EQ(devices[2].uid, "vellarion:tone");
    EXPECT_EQ(devices[2].name, "Tone (440 Hz)");
    EXPECT_EQ(devices[0].sampleRates.front(), 8000u);
    EXPECT_EQ(devices[0].sampleRates.back(), 48000u);

    settings.input = DeviceSettings::Input::kSilence;
    devices = ListInputDevices(settings);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].uid, "vellarion:silence");
    EXPECT_EQ(devices[1].uid, "vellarion:tone");

    // Each listed device opens by its UID; the file input only when it is configured.
    auto tone = OpenInputDevice(settings, "vellarion:tone", 1, 8000);
    ASSERT_TRUE(tone);
    EXPECT_FALSE((*tone)->IsFinite());
    EXPECT_EQ(OpenInputDevice(settings, "vellarion:file", 1, 8000).code(), vell::err::kParamError);
    EXPECT_EQ(OpenInputDevice(settings, "hw:0", 1, 8000).code(), vell::err::kParamError);
}

} // namespace
} // namespace vell::audio
