#include "media/recording_functions/recording_functions.h"

#include "base/temporary_items.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "media/framework/snd_resource.h"
#include "media/recording_functions/recording_engine.h"
#include "recording/testing/recording_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace vell::recording {
namespace {

using vell::testing::ScopedEnv;

// The recording functions on the process's recorder, with the engine started as the media engine
// starts it.
class RecordingFunctions : public vell::testing::RecordingTest {
protected:
    void TearDown() override {
        StopRecordingEngine();
        RecordingTest::TearDown();
    }
    void StartEngine() { ASSERT_EQ(StartRecordingEngine(), err::kNoError); }

    // A start into a path of the test's folder, as the body resolves it.
    StartRequest FileRequest(const std::string& name, bool synchronous) {
        StartRequest request;
        request.target = StartRequest::Target::kFile;
        request.resolved = FileSpecFromPOSIXPath(request.file, (folder_ / name).c_str()).code();
        request.synchronous = synchronous;
        return request;
    }
    std::string Canonical(const std::string& name) const {
        return std::filesystem::canonical(folder_ / name).string();
    }
    static size_t TemporaryItems() {
        const std::string folder = *TemporaryItemsFolder();
        return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
};

TEST_F(RecordingFunctions, AnAsynchronousRecordingRunsUntilStopAndHoldsTheInput) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440 sine 550", 1.4);
    StartEngine();
    ASSERT_TRUE(CheckNoRecordingRuns());
    Result<StartResult> started = StartRecording(FileRequest("r.wav", false));
    ASSERT_TRUE(started) << started.status();
    EXPECT_EQ(started->kind, StartResult::Kind::kCleared);
    EXPECT_TRUE(RecorderIsRecording());

    // A second start is refused before it reads its parameters; the running recording goes on.
    const Status second = CheckNoRecordingRuns();
    EXPECT_EQ(second.code(), err::kDeviceBusy);
    EXPECT_EQ(second.message(), "Device is currently busy. Only one recording is allowed. Call "
                                "Vell_RecordSoundStop before calling this function again.");
    EXPECT_TRUE(PauseRecording());
    EXPECT_FALSE(RecorderIsRecording());
    EXPECT_TRUE(PauseRecording());
    EXPECT_TRUE(RecorderIsRecording());

    Result<std::string> stopped = StopRecording(false);
    ASSERT_TRUE(stopped) << stopped.status();
    EXPECT_EQ(*stopped, Canonical("r.wav"));
    EXPECT_FALSE(RecorderIsRecording());
    const std::vector<uint8_t> input = testing::ReadFile(input_);
    EXPECT_EQ(testing::ReadFile(*stopped), input) << "the WAVE holds the input byte for byte";

    const Status again = StopRecording(false).status();
    EXPECT_EQ(again.code(), err::kWrongInternalState);
    EXPECT_EQ(again.message(), "Plug-in tried to issue a call in a wrong internal state. Please contact, "
                               "developer. Recording error.");
    const Status pause = PauseRecording();
    EXPECT_EQ(pause.code(), err::kWrongInternalState);
    EXPECT_EQ(pause.message(),
              "You are currently not recording. Use Vell_RecordSoundStart before using this function.");
}

TEST_F(RecordingFunctions, ASynchronousRecordingIntoATemporaryFileBecomesASoundStream) {
    UseInput("-r 44100 -b 16 -c 1", "sine 440", 0.6);
    StartEngine();
    const size_t before = TemporaryItems();
    Result<StartResult> started = StartRecording(StartRequest{});
    ASSERT_TRUE(started) << started.status();
    ASSERT_EQ(started->kind, StartResult::Kind::kSoundStream);
    EXPECT_EQ(TemporaryItems(), before) << "the temporary file is gone";
    media::Bytes native = started->sound;
    ASSERT_TRUE(media::SwapSndResourceToNative(native));
    Result<media::SndSound> sound = media::ParseSndResource(native);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->description.channels, 1);
    EXPECT_EQ(sound->frames, InputSamples().size());
}

TEST_F(RecordingFunctions, AnAsynchronousRecordingIntoATemporaryFileIsWhatStopAnswers) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.4);
    StartEngine();
    StartRequest request;
    request.synchronous = false;
    Result<StartResult> started = StartRecording(request);
    ASSERT_TRUE(started) << started.status();
    EXPECT_EQ(started->kind, StartResult::Kind::kCleared);
    Result<std::string> stopped = StopRecording(false);
    ASSERT_TRUE(stopped) << stopped.status();
    EXPECT_EQ(std::filesystem::path(*stopped).parent_path(), *TemporaryItemsFolder());
    EXPECT_EQ(std::filesystem::path(*stopped).extension(), ".mov");
    EXPECT_EQ(testing::DecodeWithFfmpeg(*stopped), InputSamples());
}

TEST_F(RecordingFunctions, TargetsThatTakeNoRecordingAreRefused) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    StartEngine();
    std::filesystem::create_directory(folder_ / "folder");
    struct Case {
        StartRequest request;
        int32_t code;
        const char* message;
    };
    StartRequest container;
    container.target = StartRequest::Target::kContainer;
    StartRequest other;
    other.target = StartRequest::Target::kOtherKind;
    StartRequest missingFolder = FileRequest("none/r.wav", true);
    const Case cases[] = {
        {FileRequest("folder", true), err::kNotAFile,
         "File was expected, not directory. The recording target must be a file, not directory."},
        {container, err::kParamError,
         "Wrong parameter(s). QuickTime reference is not a meaningful destination for recording."},
        {other, err::kParamError,
         "Wrong parameter(s). An unknown parameter type. Should be Text, Container or Number."},
        {missingFolder, err::kParamError, ""},
    };
    for (const Case& c : cases) {
        const Status status = StartRecording(c.request).status();
        EXPECT_EQ(status.code(), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    StartRequest number;
    number.target = StartRequest::Target::kOtherNumber;
    Result<StartResult> nothing = StartRecording(number);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->kind, StartResult::Kind::kUntouched);
    EXPECT_EQ(FolderItems(), 2u) << "the input and the folder: nothing was made";

    // A pipe is refused at once as no plain file rather than waited on, and stays a pipe.
    ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
    const Status pipe = StartRecording(FileRequest("pipe", true)).status();
    EXPECT_EQ(pipe.code(), err::kNotAFile);
    EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "pipe"));

    // A link to a file yet to be made is not followed: nothing is made where it points.
    std::filesystem::create_symlink(folder_ / "elsewhere.wav", folder_ / "link.wav");
    const Status link = StartRecording(FileRequest("link.wav", true)).status();
    EXPECT_EQ(link.code(), ErrnoToOSErr(EEXIST));
    EXPECT_EQ(link.message(), "Failed to create recording file.");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "elsewhere.wav"));
}

// A target reached through a link that another user made in a shared (sticky) folder is refused: the
// link would choose which file is written (an existing one of theirs, or a new one in their folder).
TEST_F(RecordingFunctions, AnotherUsersLinkInASharedFolderIsNotRecordedThrough) {
    if (geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    StartEngine();
    std::filesystem::create_directories(folder_ / "shared");
    std::filesystem::create_directories(folder_ / "theirs");
    ASSERT_EQ(chmod((folder_ / "shared").c_str(), 01777), 0);
    testing::WriteFile(folder_ / "theirs/victim.wav", {1, 2, 3});
    std::filesystem::create_symlink(folder_ / "theirs/victim.wav", folder_ / "shared/file.wav");
    std::filesystem::create_symlink(folder_ / "theirs", folder_ / "shared/folder");
    for (const char* link : {"shared/file.wav", "shared/folder"})
        ASSERT_EQ(lchown((folder_ / link).c_str(), 4242, 4242), 0);
    for (const char* name : {"shared/file.wav", "shared/folder/new.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(StartRecording(FileRequest(name, true)).code(), err::kPermissionError);
    }
    EXPECT_EQ(testing::ReadFile(folder_ / "theirs/victim.wav"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "theirs/new.wav"));
}

TEST_F(RecordingFunctions, AFailedRecordingLeavesTheOldFileAndNoNewOne) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    StartEngine();
    testing::WriteFile(folder_ / "old.wav", {4, 5, 6});
    const std::string ima4 = "<recording-configuration><audio-compression-id>696d6134</audio-compression-id>"
                             "</recording-configuration>";
    for (const char* name : {"old.wav", "new.wav"}) {
        StartRequest request = FileRequest(name, true);
        request.configuration = ima4;
        const Status status = StartRecording(request).status();
        EXPECT_EQ(status.code(), err::kBadSoundFormat);
        EXPECT_EQ(status.message(), "Bad sound format. Synchronous recording failed.");
    }
    EXPECT_EQ(testing::ReadFile(folder_ / "old.wav"), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "new.wav"));
}

TEST_F(RecordingFunctions, TheFormatDialogsTextMakesTheRecordingItDescribes) {
    UseInput("-r 22050 -b 16 -c 1", "sine 440", 0.5);
    UseAnswers("recording-settings = type=AIFF; rate=22050; channels=1; bits=24\n"
               "recording-settings = cancel\n");
    StartEngine();
    Result<std::string> text = RecordingFormatDialog(std::nullopt);
    ASSERT_TRUE(text) << text.status();
    EXPECT_NE(text->find("<file-format-id>41494646</file-format-id>"), std::string::npos);

    StartRequest request = FileRequest("chosen.aif", true);
    request.configuration = *text;
    Result<StartResult> recorded = StartRecording(request);
    ASSERT_TRUE(recorded) << recorded.status();
    ASSERT_EQ(recorded->kind, StartResult::Kind::kMovieReference);
    EXPECT_EQ(recorded->referencePath, Canonical("chosen.aif"));
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "codec_name"), "pcm_s24be");
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "sample_rate"), "22050");
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "channels"), "1");
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "bits_per_sample"), "24");
    EXPECT_EQ(testing::DecodeWithFfmpeg(recorded->referencePath), InputSamples());

    const Status cancelled = RecordingFormatDialog(*text).status();
    EXPECT_EQ(cancelled.code(), err::kUserCanceled);
    EXPECT_EQ(cancelled.message(), "");
}

TEST_F(RecordingFunctions, TheReferenceMovieWorkaroundRefersToAReferenceMovie) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.3);
    StartEngine();
    StartRequest request = FileRequest("take.wav", true);
    request.referenceMovieWorkaround = true;
    Result<StartResult> recorded = StartRecording(request);
    ASSERT_TRUE(recorded) << recorded.status();
    EXPECT_EQ(recorded->referencePath, Canonical("take_ref.mov"));
}

TEST_F(RecordingFunctions, OnAnOlderSystemTheRecordingIsAMovie) {
    ScopedEnv older("VELLARION_SYSTEM_VERSION", "10.4.11");
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.5);
    UseAnswers("recording-settings = rate=44100; channels=2; bits=16\n");
    StartEngine();
    Result<std::string> text = RecordingFormatDialog(std::nullopt);
    ASSERT_TRUE(text) << text.status();
    EXPECT_EQ(text->rfind("<hex>", 0), 0u);

    StartRequest request = FileRequest("old.mov", true);
    request.configuration = *text;
    Result<StartResult> recorded = StartRecording(request);
    ASSERT_TRUE(recorded) << recorded.status();
    ASSERT_EQ(recorded->kind, StartResult::Kind::kMovieReference);
    const std::string format = testing::RunTool("ffprobe -v error -show_entries format=format_name -of "
                                                "default=noprint_wrappers=1:nokey=1 '" +
                                                recorded->referencePath + "'");
    EXPECT_NE(format.find("mov"), std::string::npos) << format;
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "codec_name"), "pcm_s16be");
    EXPECT_EQ(testing::DecodeWithFfmpeg(recorded->referencePath), InputSamples());

    // Its Stop looks at the state.
    EXPECT_EQ(StopRecording(false).status().code(), err::kWrongInternalState);
}

} // namespace
} // namespace vell::recording
