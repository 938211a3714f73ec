/*
 * Drives the recorder through INewRecordingManager with inputs and targets made by the recording
 * fixture. Each test checks what the target holds afterwards, by probing fields and decoding the
 * samples, as well as the state after each call. SettingsText builds settings texts the same way
 * the recorder does, so texts can be compared as strings. Other tests cover dialog answers,
 * settings round trips, pausing and calls made in the wrong state. Failures must leave an existing
 * target file byte for byte.
 */
#include "media/recording_functions/sound_manager_recorder.h"

#include "media/framework/settings_text.h"
#include "recording/testing/recording_fixture.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vell::recording::functions {
namespace {

using testing::ScopedEnv;

class SoundManagerRecorder : public testing::RecordingTest {
protected:
    static RefPtr<INewRecordingManager> MakeRecorder() {
        return MakeRecorderWith(CreateSoundManagerRecorder);
    }
    // The channel's settings as a settings text.
    static std::string SettingsText(uint32_t rate, uint16_t channels, uint16_t bits) {
        // Only the channel fields are set; the rest keep ExportSettings' defaults, so the text
        // matches what the recorder makes from the same three values.
        media::ExportSettings settings;
        settings.sampleRate = rate;
        settings.channels = channels;
        settings.bitsPerSample = bits;
        return *media::MakeSettingsText(settings.ToAtoms());
    }
};

TEST_F(SoundManagerRecorder, RecordsAMovieThatOthersRead) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440 sine 660", 1.2);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    // The target already holds 5000 bytes, so the test can show that the old file survives while
    // the recording runs.
    const files::AliasRecord target = Target("take.mov", std::vector<uint8_t>(5000, 1));
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    ASSERT_EQ(recorder->Record(false), kMappedNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kRecording);
    EXPECT_EQ(testing::ReadFile(target.targetPath).size(), 5000u) << "the old file stays until the end";
    ASSERT_EQ(recorder->Stop(), kMappedNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kStopped);
    // The codec name matches the signed big-endian 16-bit format Record builds, and the decode
    // must equal the input, so no buffer was lost at Stop.
    EXPECT_EQ(testing::ProbeField(target.targetPath, "codec_name"), "pcm_s16be");
    EXPECT_EQ(testing::ProbeField(target.targetPath, "sample_rate"), "44100");
    EXPECT_EQ(testing::ProbeField(target.targetPath, "channels"), "2");
    EXPECT_EQ(testing::DecodeWithFfmpeg(target.targetPath), InputSamples());

    // Stop looks at the state: nothing runs now.
    EXPECT_EQ(recorder->Stop(), kNotRecording);
    EXPECT_EQ(recorder->Record(true), kNotRecording) << "a new target first";
}

TEST_F(SoundManagerRecorder, ASynchronousRecordingTakesTheChannelsSettings) {
    UseInput("-r 22050 -b 16 -c 1", "sine 300", 0.8);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    std::string text;
    // Until settings are given, GetConfiguration has nothing to turn into text.
    EXPECT_EQ(recorder->GetConfiguration(&text), err::kComUnexpected) << "no settings yet";
    ASSERT_EQ(recorder->SetConfiguration(SettingsText(22050, 1, 8).c_str()), err::kNoError);
    ASSERT_EQ(recorder->GetConfiguration(&text), err::kNoError);
    EXPECT_EQ(text, SettingsText(22050, 1, 8));
    const files::AliasRecord target = Target("eight.mov");
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    // A synchronous recording returns once the 0.8 s input ends, already in state kStopped.
    ASSERT_EQ(recorder->Record(true), kMappedNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kStopped);
    // The 8-bit setting gives signed 8-bit samples, compared with the input reduced to eight bits.
    EXPECT_EQ(testing::ProbeField(target.targetPath, "codec_name"), "pcm_s8");
    EXPECT_EQ(testing::ProbeField(target.targetPath, "sample_rate"), "22050");
    EXPECT_EQ(testing::ProbeField(target.targetPath, "channels"), "1");
    EXPECT_EQ(testing::DecodeWithFfmpeg(target.targetPath), InputInEightBits());
}

TEST_F(SoundManagerRecorder, SettingsTextsThatDoNotReadKeepTheSettings) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.1);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    // Neither a null text nor one that does not read may replace the 8000 Hz mono settings set
    // here.
    ASSERT_EQ(recorder->SetConfiguration(SettingsText(8000, 1, 16).c_str()), err::kNoError);
    EXPECT_EQ(recorder->SetConfiguration(nullptr), err::kComInvalidArgument);
    EXPECT_EQ(recorder->SetConfiguration("<recording-configuration/>"), MapPlatformStatus(err::kParamError));
    EXPECT_EQ(recorder->GetConfiguration(nullptr), err::kComInvalidArgument);
    std::string text;
    ASSERT_EQ(recorder->GetConfiguration(&text), err::kNoError);
    EXPECT_EQ(text, SettingsText(8000, 1, 16));
}

TEST_F(SoundManagerRecorder, TheChannelsDialogAnswersASettingsTextOrCancels) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.1);
    // Answers are used in order, one per showing. The AIFF answer is refused within the second
    // showing, which then takes the third answer.
    UseAnswers("recording-settings = cancel\n"
               "recording-settings = type=AIFF\n" // the channel has no file types
               "recording-settings = rate=32000; channels=mono\n");
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    std::string text;
    // The first showing meets cancel and returns the value ShowSettingsDialog gives for a cancel.
    EXPECT_EQ(recorder->ShowSettingsDialog(nullptr, &text), int32_t(0xB0FFFF80));
    EXPECT_EQ(recorder->GetConfiguration(&text), err::kComUnexpected) << "a cancel keeps the settings";
    ASSERT_EQ(recorder->ShowSettingsDialog(nullptr, &text), err::kNoError);
    // Bits stay 16 because no settings were stored before, so the dialog started from the
    // defaults.
    EXPECT_EQ(text, SettingsText(32000, 1, 16));
    EXPECT_EQ(recorder->SetConfiguration(text.c_str()), err::kNoError);
    // The third showing has no answer left, which counts as a cancel.
    EXPECT_EQ(recorder->ShowSettingsDialog(nullptr, &text), int32_t(0xB0FFFF80)) << "no answer left";
}

TEST_F(SoundManagerRecorder, PausesAndRefusesWhatIsOutOfPlace) {
    UseInput("-r 44100 -b 16 -c 1", "sine 440", 0.5);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    void* found = nullptr;
    ASSERT_EQ(recorder->QueryInterface(CSoundManagerRecorder::kClassID, &found), err::kNoError);
    // QueryInterface added a reference, which the Release below balances.
    EXPECT_EQ(found, static_cast<void*>(recorder.get()));
    recorder->Release();
    EXPECT_EQ(recorder->QueryInterface(ICoreAudioSettings::kIID, &found), err::kComNoInterface);

    EXPECT_EQ(recorder->PauseResume(), kNotRecording);
    // Without a target the recorder is not ready, so Record is refused.
    EXPECT_EQ(recorder->Record(false), kNotRecording) << "no target";
    const files::AliasRecord target = Target("paused.mov");
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    EXPECT_EQ(recorder->PauseResume(), kNotRecording);
    ASSERT_EQ(recorder->Record(false), kMappedNoError);
    ASSERT_EQ(recorder->PauseResume(), err::kNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kPaused);
    ASSERT_EQ(recorder->PauseResume(), err::kNoError);
    EXPECT_EQ(recorder->GetState(), RecorderState::kRecording);
    // The third call pauses again, so Stop is exercised on a paused recording.
    ASSERT_EQ(recorder->PauseResume(), err::kNoError);
    ASSERT_EQ(recorder->Stop(), kMappedNoError) << "a paused recording stops";
    EXPECT_EQ(testing::ProbeField(target.targetPath, "codec_name"), "pcm_s16be");
}

TEST_F(SoundManagerRecorder, AFormatItCannotRecordFailsAndKeepsTheOldFile) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.1);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    // SetConfiguration accepts 6 channels because the atoms read; only creating the file refuses
    // them.
    ASSERT_EQ(recorder->SetConfiguration(SettingsText(44100, 6, 16).c_str()), err::kNoError);
    const files::AliasRecord target = Target("old.mov", {1, 2});
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    EXPECT_EQ(recorder->Record(true), MapPlatformStatus(err::kBadSoundFormat));
    EXPECT_EQ(recorder->GetState(), RecorderState::kFailed);
    EXPECT_EQ(testing::ReadFile(target.targetPath), (std::vector<uint8_t>{1, 2}));
}

TEST_F(SoundManagerRecorder, ARecordingThatCannotStartKeepsTheOldFile) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.1);
    RefPtr<INewRecordingManager> recorder = MakeRecorder();
    const files::AliasRecord target = Target("kept.mov", {7, 8, 9});
    ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
    {
        // With this environment value the device settings fail, so the recording cannot start.
        const ScopedEnv badOutput("VELLARION_AUDIO_OUTPUT", "nowhere");
        EXPECT_NE(recorder->Record(false), kMappedNoError);
    }
    EXPECT_EQ(recorder->GetState(), RecorderState::kFailed);
    EXPECT_EQ(testing::ReadFile(target.targetPath), (std::vector<uint8_t>{7, 8, 9}));
    // Nothing of the failed recording is left in the folder beside the target and the input.
    EXPECT_EQ(FolderItems(), 2u) << "the target and the input, nothing left beside them";
}

TEST_F(SoundManagerRecorder, TheLastReleaseFinishesARecordingThatStillRuns) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.3);
    const files::AliasRecord target = Target("released.mov");
    {
        // When the RefPtr goes out of scope the last reference is released, and the destructor's
        // Stop must deliver every input sample to the target.
        RefPtr<INewRecordingManager> recorder = MakeRecorder();
        ASSERT_EQ(recorder->SetTarget(&target), err::kNoError);
        ASSERT_EQ(recorder->Record(false), kMappedNoError);
    }
    EXPECT_EQ(testing::DecodeWithFfmpeg(target.targetPath), InputSamples());
}

} // namespace
} // namespace vell::recording::functions
