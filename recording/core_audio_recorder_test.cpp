/*
 * Drives the Core Audio recorder through its recording interface, using the fixture's generated
 * input and a folder of target files. Each result is checked from outside: as raw bytes, as
 * samples decoded by ffmpeg, as probed fields, as a sox statistic, and by the file's type and
 * creator codes. The tests follow the recorder from ready through recording, paused and stopped.
 * They also cover the statuses it answers for out-of-place calls, for targets and formats it
 * cannot use, and for writes that fail partway.
 */
#include "recording/core_audio_recorder.h"

#include "files/operations/item_info.h"
#include "recording/preferences_controller.h"
#include "recording/testing/recording_fixture.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace vell::recording {
namespace {

using testing::ScopedEnv;

// Each test makes a fresh recorder through the same maker the header offers for SetRecorderMakers,
// passed to the fixture's MakeRecorderWith.
class CoreAudioRecorder : public testing::RecordingTest {
protected:
    static RefPtr<INewRecordingManager> MakeRecorder() { return MakeRecorderWith(CreateCoreAudioRecorder); }
};

TEST_F(CoreAudioRecorder, AnAsynchronousRecordingHoldsTheInputByteForByte) {
    // The input has the recorder's default format (44100 Hz, 16-bit, stereo), so nothing is
    // converted and samples compare as bytes; 1.5 seconds at 176400 bytes a second is 264600 bytes
    // of samples.
    UseInput("-r 44100 -b 16 -c 2", "sine 440 sine 660", 1.5);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    const files::AliasRecord target = Target("take.wav", {'o', 'l', 'd'});
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kReady);
    ASSERT_EQ(recorder->Record(false), kMappedNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kRecording);
    EXPECT_TRUE(RecorderIsRecording() == false) << "this recorder is not the process's";
    EXPECT_EQ(testing::ReadFile(target.targetPath).size(), 3u) << "the old file stays until the end";

    ASSERT_EQ(recorder->Stop(), kMappedNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kStopped);
    const std::vector<uint8_t> input = testing::ReadFile(input_);
    const std::vector<uint8_t> recorded = testing::ReadFile(target.targetPath);
    ASSERT_EQ(recorded.size(), input.size());
    // Both files have the same size, so past the 44 header bytes, which are left out, the samples
    // line up byte for byte.
    EXPECT_TRUE(std::equal(input.begin() + 44, input.end(), recorded.begin() + 44)) << "the samples differ";
    EXPECT_EQ(testing::ProbeField(target.targetPath, "codec_name"), "pcm_s16le");
    const files::TypeCreator codes = files::ReadTypeCreator(target.targetPath);
    EXPECT_EQ(codes.type, FourCC("WAVE"));
    EXPECT_EQ(codes.creator, FourCC("TVOD"));

    // The recording has ended: another Stop, and a Record before a new target, are out of place.
    EXPECT_EQ(recorder->Stop(), kNotRecording);
    EXPECT_EQ(recorder->Record(false), kNotRecording);
    EXPECT_EQ(FolderItems(), 2u) << "no temporary left";
}

TEST_F(CoreAudioRecorder, ASynchronousRecordingEndsWithItsInput) {
    // The input ends after 2.2 seconds, so the synchronous Record returns once the button timer
    // sees the end, with no click needed.
    UseInput("-r 44100 -b 16 -c 2", "sine 300", 2.2);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    const files::AliasRecord target = Target("sync.wav");
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    ASSERT_EQ(recorder->Record(true), kMappedNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kStopped);
    // The decoded file equals the whole input, so stopping the queue at the input's end cuts
    // nothing off.
    EXPECT_EQ(testing::DecodeWithFfmpeg(target.targetPath), InputSamples());
    // A synchronous recording has stopped its queue already.
    EXPECT_EQ(recorder->Stop(), kNotRecording);
}

TEST_F(CoreAudioRecorder, ASynchronousRecordingEndsAtAClick) {
    // The tone never ends; the scripted click does.
    ScopedEnv tone("VELLARION_AUDIO_INPUT", "tone");
    // The scripted click comes at once, so the first button check ends a tone that would otherwise
    // never stop.
    platform::appkit::SetScriptedInput({*platform::appkit::ParseScriptedInput("click@0")});
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    // 8000 Hz mono makes one second 8000 samples, the least the file can hold when the first check
    // stops it.
    ASSERT_EQ(
        recorder->SetConfiguration("<recording-configuration><sample-rate>8000</sample-rate>"
                                   "<number-of-channels>1</number-of-channels></recording-configuration>"),
        err::kNoError);
    const files::AliasRecord target = Target("click.wav");
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    ASSERT_EQ(recorder->Record(true), kMappedNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kStopped);
    // The first look at the button is one second in.
    EXPECT_GE(testing::DecodeWithFfmpeg(target.targetPath).size(), 8000u);
    // The tone's samples are not known in advance, so its content is checked by its rough
    // frequency, 440 Hz within 20.
    EXPECT_NEAR(testing::SoxStat(target.targetPath, "Rough   frequency"), 440, 20);
}

// One recorded format: configuration elements placed inside the root element, the input's sox
// format at the recording's own rate and channels, and the codec, rate, channels and bit depth the
// probe must report.
struct FormatCase {
    const char* configuration; // the elements that change the defaults
    const char* soxFormat;     // the input, made in the recording's own rate and channels
    const char* codec;
    const char* rate;
    const char* channels;
    const char* bits;
};
// The cases are named in a failure's report.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.configuration;
}

class RecordedFormats : public CoreAudioRecorder, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RecordedFormats, FilesHaveTheChosenTypeAndFormat) {
    const FormatCase& c = GetParam();
    // The input is 16-bit in every case, so the 8-, 24- and 32-bit files show that the recording
    // itself changes the sample size.
    UseInput(c.soxFormat, "sine 500", 0.7);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    ASSERT_EQ(recorder->SetConfiguration(
                  (std::string("<recording-configuration>") + c.configuration + "</recording-configuration>")
                      .c_str()),
              err::kNoError);
    const files::AliasRecord target = Target("format");
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    ASSERT_EQ(recorder->Record(true), kMappedNoError);
    EXPECT_EQ(testing::ProbeField(target.targetPath, "codec_name"), c.codec);
    EXPECT_EQ(testing::ProbeField(target.targetPath, "sample_rate"), c.rate);
    EXPECT_EQ(testing::ProbeField(target.targetPath, "channels"), c.channels);
    EXPECT_EQ(testing::ProbeField(target.targetPath, "bits_per_sample"), c.bits);
    // The input at the recording's own rate and channels comes through unchanged; in 8 bits each
    // sample is rounded to the nearest, as sox rounds without dither.
    EXPECT_EQ(testing::DecodeWithFfmpeg(target.targetPath),
              std::string(c.bits) == "8" ? InputInEightBits() : InputSamples());
}

// Five formats: 24-bit mono and 32-bit stereo in types that yield big-endian signed PCM; 8-bit
// mono in the default type, which yields unsigned 8-bit; 8-bit stereo in a type that yields signed
// 8-bit; and the default rate, channels and size in a big-endian type.
INSTANTIATE_TEST_SUITE_P(
    TypesRatesChannelsAndBits, RecordedFormats,
    ::testing::Values(FormatCase{"<file-format-id>41494646</file-format-id><sample-rate>22050</sample-rate>"
                                 "<sample-size>24</sample-size><number-of-channels>1</number-of-channels>",
                                 "-r 22050 -b 16 -c 1", "pcm_s24be", "22050", "1", "24"},
                      FormatCase{"<file-format-id>41494643</file-format-id><sample-rate>48000</sample-rate>"
                                 "<sample-size>32</sample-size>",
                                 "-r 48000 -b 16 -c 2", "pcm_s32be", "48000", "2", "32"},
                      FormatCase{"<sample-rate>8000</sample-rate><sample-size>8</sample-size>"
                                 "<number-of-channels>1</number-of-channels>",
                                 "-r 8000 -b 16 -c 1", "pcm_u8", "8000", "1", "8"},
                      FormatCase{"<file-format-id>41494646</file-format-id><sample-rate>11025</sample-rate>"
                                 "<sample-size>8</sample-size>",
                                 "-r 11025 -b 16 -c 2", "pcm_s8", "11025", "2", "8"},
                      FormatCase{"<file-format-id>41494646</file-format-id>", "-r 44100 -b 16 -c 2",
                                 "pcm_s16be", "44100", "2", "16"}));

// PauseResume is refused before a target, before Record and after Stop; in between, each call
// toggles between kRecording and kPaused.
TEST_F(CoreAudioRecorder, PausingStopsTheRecordingAndAPausedOneStillFinishes) {
    // The input has the recording's own format, so what was recorded compares with it sample for sample.
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 1);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    EXPECT_EQ(recorder->PauseResume(), err::kComFail) << "state 0";
    const files::AliasRecord target = Target("paused.wav");
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    EXPECT_EQ(recorder->PauseResume(), err::kComFail) << "state 1";
    ASSERT_EQ(recorder->Record(false), kMappedNoError);
    ASSERT_TRUE(Succeeded(recorder->PauseResume()));
    EXPECT_EQ(recorder->GetState(), RecorderState::kPaused);
    ASSERT_TRUE(Succeeded(recorder->PauseResume()));
    EXPECT_EQ(recorder->GetState(), RecorderState::kRecording);
    // The third toggle leaves the recording paused, so the Stop below meets a paused recording.
    ASSERT_TRUE(Succeeded(recorder->PauseResume()));
    // Stop counts a paused recording as running and finishes its file: what was recorded is a start of
    // the input.
    ASSERT_EQ(recorder->Stop(), kMappedNoError);
    EXPECT_EQ(recorder->PauseResume(), err::kComFail) << "state 4";
    const std::vector<int16_t> recorded = testing::DecodeWithFfmpeg(target.targetPath);
    const std::vector<int16_t> input = InputSamples();
    ASSERT_LE(recorded.size(), input.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), input.begin()));
}

// The recorder is released while paused as the inner scope ends; its destructor must stop the
// queue and finish the file for the probe below to read it.
TEST_F(CoreAudioRecorder, TheLastReleaseFinishesARecordingThatStillRuns) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.5);
    const files::AliasRecord target = Target("released.wav");
    {
        RefPtr<INewRecordingManager> recorder = MakeRecorder();
        ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
        ASSERT_EQ(recorder->Record(false), kMappedNoError);
        ASSERT_TRUE(Succeeded(recorder->PauseResume()));
    }
    EXPECT_EQ(testing::ProbeField(target.targetPath, "codec_name"), "pcm_s16le");
}

TEST_F(CoreAudioRecorder, OutOfPlaceCallsAndMissingTargetsAreRefused) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    // A fresh recorder has no target and is not yet in kReady, so Record is out of place.
    EXPECT_EQ(recorder->Record(false), kNotRecording) << "no target";
    EXPECT_EQ(recorder->Stop(), kNotRecording) << "no recording";
    // The target names a file that does not exist: SetTarget accepts it, but Record refuses it,
    // the state stays kReady, and no file is created.
    const files::AliasRecord gone{(folder_.path() / "gone.wav").string()};
    ASSERT_EQ(recorder->SetTarget(&gone), err::kNoError);
    EXPECT_EQ(recorder->Record(false), MapPlatformStatus(err::kFileNotFound));
    EXPECT_EQ(recorder->GetState(), RecorderState::kReady);
    EXPECT_FALSE(std::filesystem::exists(gone.targetPath));
}

TEST_F(CoreAudioRecorder, AFormatTheFileCannotHoldLeavesTheOldFile) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    // The compression id gives a format the default file type cannot hold, so the file cannot be
    // created and the recording never starts.
    ASSERT_EQ(recorder->SetConfiguration("<recording-configuration><audio-compression-id>696d6134"
                                         "</audio-compression-id></recording-configuration>"),
              err::kNoError);
    const files::AliasRecord target = Target("old.wav", {1, 2, 3});
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    EXPECT_EQ(recorder->Record(true), MapPlatformStatus(err::kBadSoundFormat));
    EXPECT_EQ(recorder->GetState(), RecorderState::kReady);
    EXPECT_EQ(testing::ReadFile(target.targetPath), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(CoreAudioRecorder, AWriteFailureFailsTheRecordingAndKeepsTheOldFile) {
    // Three seconds of input fill one-second buffers of 176400 bytes, each larger than the
    // 100000-byte limit set below.
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 3);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    const files::AliasRecord target = Target("full.wav", {7, 7});
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    // Files of this process cannot grow past 100 kB while it records: the disk is "full".
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // No buffer fits under the limit, so failed writes empty the queue and the synchronous Record
    // returns with the failure.
    const int32_t status = recorder->Record(true);
    // The limit is lifted before any check, so later file reads and probes are not limited even if
    // an assertion fails.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_FALSE(Succeeded(status));
    EXPECT_EQ(MapBackToPlatformStatus(status), err::kIOError);
    // The target held data, so it would have been replaced only at the end; after the failure its
    // old two bytes remain.
    EXPECT_EQ(testing::ReadFile(target.targetPath), (std::vector<uint8_t>{7, 7}));
    EXPECT_EQ(FolderItems(), 2u) << "no temporary left";
}

TEST_F(CoreAudioRecorder, AFullDiskDuringAnAsynchronousRecordingKeepsWhatWasWritten) {
    // A disk of 200 kB holds the header and one buffer (a second) of the three seconds recorded.
    const std::filesystem::path disk = folder_.path() / "disk";
    std::filesystem::create_directory(disk);
    // Only root can mount the small disk; any other run, or a failed mount, skips the test with
    // the reason from errno.
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=200k") != 0)
        GTEST_SKIP() << "a small disk is mounted only by root (" << std::strerror(errno) << ")";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.string()};
    UseInput("-r 44100 -b 16 -c 2", "sine 440 sine 660", 3);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    // The target is created empty, so the recording writes into it in place instead of into a file
    // that replaces it.
    testing::WriteFile((disk / "take.wav").string(), {});
    const files::AliasRecord target{(disk / "take.wav").string()};
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    ASSERT_EQ(recorder->Record(false), kMappedNoError);
    // The second buffer's write fails on the full disk, but the recorder keeps running on its
    // remaining buffers; only Stop answers the failure.
    EXPECT_EQ(recorder->GetState(), RecorderState::kRecording) << "the recording goes on";
    EXPECT_EQ(MapBackToPlatformStatus(recorder->Stop()), err::kDiskFull);
    EXPECT_EQ(recorder->GetState(), RecorderState::kStopped);
    // The file holds the first second of the input, whole, and reads as such.
    const std::vector<uint8_t> input = testing::ReadFile(input_);
    const std::vector<uint8_t> recorded = testing::ReadFile(target.targetPath);
    // 44 header bytes plus 176400 bytes of samples: the header was kept current, so it describes
    // exactly the one second written.
    ASSERT_EQ(recorded.size(), 44u + 176400u);
    EXPECT_TRUE(std::equal(recorded.begin() + 44, recorded.end(), input.begin() + 44))
        << "the samples differ";
    EXPECT_EQ(testing::ProbeField(target.targetPath, "duration"), "1.000000");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 1) << "no temporary left";
}

// Worked cases: 44100 Hz × 4 bytes a packet is 176400; 48000 × 8 is 384000, capped at 327680;
// packets of no fixed size use the queue's largest packet, 8000 × 2 = 16000.
TEST(RecordBufferSize, IsOneSecondOfPacketsAtMost327680Bytes) {
    audio::AudioStreamDescription format;
    format.sampleRate = 44100;
    format.bytesPerPacket = 4;
    EXPECT_EQ(RecordBufferSize(format, 0), 176400u);
    format.sampleRate = 48000;
    format.bytesPerPacket = 8;
    EXPECT_EQ(RecordBufferSize(format, 0), 327680u);
    format.sampleRate = 8000;
    format.bytesPerPacket = 0;
    EXPECT_EQ(RecordBufferSize(format, 2), 16000u) << "the queue's largest packet without a fixed size";
}

// A dialog that answers as the test says, keeping what it was given.
class TestController final : public RefCounted<ICoreAudioRecordingPreferencesController> {
public:
    // These are static so the test can set the answer and the rate "the user" picks, and read what
    // was shown, even though the recorder makes each controller itself.
    static inline int32_t answer = err::kNoError;
    static inline std::string given;       // the text of the settings it was given
    static inline uint32_t chosenRate = 0; // what "the user" picks

    int32_t RunModal() override { return answer; }
    // Keeps the given settings as text for the test to inspect, and keeps a clone to edit.
    int32_t SetSettings(ICoreAudioSettings* settings) override {
        settings->ToXML(&given);
        return settings->Clone(settings_.Receive());
    }
    // Without an earlier SetSettings it starts from fresh settings; either way the rate becomes
    // chosenRate before a clone is handed out.
    int32_t GetSettings(ICoreAudioSettings** out) override {
        if (!settings_)
            CreateCoreAudioSettings(settings_.Receive());
        settings_->SetSampleRate(chosenRate);
        return settings_->Clone(out);
    }

private:
    RefPtr<ICoreAudioSettings> settings_;
};

TEST_F(CoreAudioRecorder, TheSettingsDialogEditsTheGivenOrTheRecordersSettings) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    // The maker in place before is kept; putting it back at the end leaves no dialog, which the
    // last check relies on.
    const PreferencesControllerMaker previous =
        SetPreferencesControllerMaker([](ICoreAudioRecordingPreferencesController** out) {
            return CreateObject<TestController>(out, [](auto&) { return err::kNoError; });
        });
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    std::string text;

    // Cancelled: the answer is the dialog's, the recorder's settings stay.
    TestController::answer = MapPlatformStatus(err::kUserCanceled);
    // The cancel status comes back just as the dialog answered it (the literal is that mapped
    // value), and the recorder keeps its default 44100 Hz.
    EXPECT_EQ(recorder->ShowSettingsDialog(nullptr, &text), int32_t(0xB0FFFF80));
    ASSERT_TRUE(Succeeded(recorder->GetConfiguration(&text)));
    EXPECT_NE(text.find("<sample-rate>44100</sample-rate>"), std::string::npos);

    // A given text is what the dialog shows; on OK its choice becomes the recorder's.
    TestController::answer = kMappedNoError;
    TestController::chosenRate = 22050;
    ASSERT_TRUE(Succeeded(recorder->ShowSettingsDialog(
        "<recording-configuration><sample-rate>16000</sample-rate></recording-configuration>", &text)));
    // The dialog was shown the given text's 16000 Hz, not the recorder's rate, and its pick of
    // 22050 Hz is both *out and the recorder's configuration.
    EXPECT_NE(TestController::given.find("<sample-rate>16000</sample-rate>"), std::string::npos);
    EXPECT_NE(text.find("<sample-rate>22050</sample-rate>"), std::string::npos);
    std::string own;
    ASSERT_TRUE(Succeeded(recorder->GetConfiguration(&own)));
    EXPECT_EQ(own, text);

    // Without a text the dialog shows the recorder's own settings.
    TestController::chosenRate = 8000;
    ASSERT_TRUE(Succeeded(recorder->ShowSettingsDialog(nullptr, &text)));
    EXPECT_NE(TestController::given.find("<sample-rate>22050</sample-rate>"), std::string::npos);
    SetPreferencesControllerMaker(previous);
    EXPECT_EQ(recorder->ShowSettingsDialog(nullptr, &text), err::kComNotImplemented) << "no dialog installed";
}

} // namespace
} // namespace vell::recording
