/*
 * Runs the recording functions end to end on the process's recorder, fed by the fixture's input:
 * each test starts the engine, then calls start, pause, stop and the format dialog in the order a
 * function body would, and checks the results, status codes and messages, and the recorded files
 * against the input's samples. The RecordingFunctions fixture builds file requests resolved the
 * way the start body resolves them, and stops the engine on teardown. Two parameterised suites run
 * the current and the older recorder: one records onto a small tmpfs until the disk is full, the
 * other kills a forked agent mid-recording and has the parent's Stop report what was kept. Tests
 * that mount or chown need root and skip otherwise.
 */
#include "media/recording_functions/recording_functions.h"

#include "base/temporary_items.h"
#include "core/shared/globals.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "media/framework/importers.h"
#include "media/framework/snd_resource.h"
#include "media/recording_functions/recording_engine.h"
#include "recording/testing/recording_fixture.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vell::recording::functions {
namespace {

using vell::testing::ScopedEnv;

// The recording functions on the process's recorder, with the engine started as the media engine
// starts it.
class RecordingFunctions : public vell::testing::RecordingTest {
protected:
    // The engine is stopped before the base teardown runs, so no recording from a failed test
    // outlives the fixture that provided its input and folder.
    void TearDown() override {
        StopRecordingEngine();
        RecordingTest::TearDown();
    }
    // ASSERT_EQ may only be used in a void function; when it fails, it returns from this helper
    // alone, so a caller that must not go on checks the result itself.
    void StartEngine() { ASSERT_EQ(StartRecordingEngine(), err::kNoError); }

    // A start into a path of the test's folder, as the body resolves it.
    StartRequest FileRequest(const std::string& name, bool synchronous) {
        StartRequest request;
        request.target = StartRequest::Target::kFile;
        // The resolver's status code is kept as the request's resolution, so the test sees the
        // same 0 / -43 / other split that the body would pass on; the path is built under the
        // test's folder.
        request.resolved = files::FileSpecFromPOSIXPath(request.file, (folder_ / name).c_str()).code();
        request.synchronous = synchronous;
        return request;
    }
    // canonical throws unless the file exists, so it is called only after a recording has made its
    // file.
    std::string Canonical(const std::string& name) const {
        return std::filesystem::canonical(folder_ / name).string();
    }
    // Counts the entries of the temporary items folder, which lets a test check that a start
    // leaves no temporary file behind.
    static size_t TemporaryItems() {
        const std::string folder = *TemporaryItemsFolder();
        return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
    }
};

TEST_F(RecordingFunctions, AnAsynchronousRecordingRunsUntilStopAndHoldsTheInput) {
    // The input runs 1.4 seconds at 44100 Hz, 16 bits, two channels, which is longer than one
    // recorder buffer, so the recording spans more than one buffer write.
    UseInput("-r 44100 -b 16 -c 2", "sine 440 sine 550", 1.4);
    StartEngine();
    ASSERT_TRUE(CheckNoRecordingRuns());
    // The request is asynchronous, so it is expected to return at once with a cleared result while
    // the recording keeps running.
    Result<StartResult> started = StartRecording(FileRequest("r.wav", false));
    ASSERT_TRUE(started) << started.status();
    EXPECT_EQ(started->kind, StartResult::Kind::kCleared);
    EXPECT_TRUE(RecorderIsRecording());

    // A second start is refused before it reads its parameters; the running recording goes on.
    const Status second = CheckNoRecordingRuns();
    // This check runs with no parameters and is refused only because the recorder is busy; the
    // recording that is already running is not affected.
    EXPECT_EQ(second.code(), err::kDeviceBusy);
    EXPECT_EQ(second.message(), "Device is currently busy. Only one recording is allowed. Call "
                                "Vell_RecordSoundStop before calling this function again.");
    // The first pause stops the recording and the second resumes it, so RecorderIsRecording reads
    // false only between the two calls.
    EXPECT_TRUE(PauseRecording());
    EXPECT_FALSE(RecorderIsRecording());
    EXPECT_TRUE(PauseRecording());
    EXPECT_TRUE(RecorderIsRecording());

    Result<std::string> stopped = StopRecording(false);
    ASSERT_TRUE(stopped) << stopped.status();
    // Stop returns the canonical path of the target, with symlinks resolved.
    EXPECT_EQ(*stopped, Canonical("r.wav"));
    EXPECT_FALSE(RecorderIsRecording());
    const std::vector<uint8_t> input = testing::ReadFile(input_);
    // Compared byte for byte with the input file, not just as decoded samples, so the header must
    // match as well.
    EXPECT_EQ(testing::ReadFile(*stopped), input) << "the WAVE holds the input byte for byte";

    // Once the recording has stopped, a second stop and a pause both fail with the same code; only
    // the message tells which of the two was called.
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
    // A default request means a synchronous recording into a new temporary file, which becomes a
    // sound stream in the result.
    Result<StartResult> started = StartRecording(StartRequest{});
    ASSERT_TRUE(started) << started.status();
    ASSERT_EQ(started->kind, StartResult::Kind::kSoundStream);
    // The temporary file was removed once its sound had been taken into the result.
    EXPECT_EQ(TemporaryItems(), before) << "the temporary file is gone";
    media::Bytes native = started->sound;
    // The stream's bytes are in their stored order and must be swapped to native order before they
    // can be parsed.
    ASSERT_TRUE(media::SwapSndResourceToNative(native));
    Result<media::SndSound> sound = media::ParseSndResource(native);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->description.channels, 1);
    // With one channel, frames and samples are the same count, so the whole input was kept.
    EXPECT_EQ(sound->frames, InputSamples().size());
}

TEST_F(RecordingFunctions, AnAsynchronousRecordingIntoATemporaryFileIsWhatStopAnswers) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.4);
    StartEngine();
    StartRequest request;
    // Asynchronous with no path: the start returns a cleared result, and the temporary file's path
    // is known only when Stop answers it.
    request.synchronous = false;
    Result<StartResult> started = StartRecording(request);
    ASSERT_TRUE(started) << started.status();
    EXPECT_EQ(started->kind, StartResult::Kind::kCleared);
    Result<std::string> stopped = StopRecording(false);
    ASSERT_TRUE(stopped) << stopped.status();
    // A temporary recording is a ".mov" file placed directly in the temporary items folder, and it
    // is still there when Stop answers.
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
    // The parent folder "none" does not exist, so the path does not resolve and the start fails
    // with the parameter error and an empty message.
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
    // Each case fails before anything is recorded; the code and the exact message are checked for
    // each one.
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
    // Two entries: the input and the folder made above.
    EXPECT_EQ(FolderItems(), 2u) << "the input and the folder: nothing was made";

    // A pipe is refused at once as no plain file rather than waited on, and stays a pipe.
    ASSERT_EQ(mkfifo((folder_ / "pipe").c_str(), 0600), 0);
    // Opening a FIFO for writing would block until it has a reader, so the start must reject it as
    // not being a plain file before it opens it.
    const Status pipe = StartRecording(FileRequest("pipe", true)).status();
    EXPECT_EQ(pipe.code(), err::kNotAFile);
    EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "pipe"));

    // A link to a file yet to be made is not followed: nothing is made where it points.
    std::filesystem::create_symlink(folder_ / "elsewhere.wav", folder_ / "link.wav");
    // The link's target does not exist, so the link is not followed: creating the file fails with
    // the code for EEXIST, because the link itself is already there.
    const Status link = StartRecording(FileRequest("link.wav", true)).status();
    EXPECT_EQ(link.code(), files::ErrnoToOSErr(EEXIST));
    EXPECT_EQ(link.message(), "Failed to create recording file.");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "elsewhere.wav"));
}

// A target reached through a link that another user made in a shared (sticky) folder is refused: the
// link would choose which file is written (an existing one of theirs, or a new one in their folder).
TEST_F(RecordingFunctions, AnotherUsersLinkInASharedFolderIsNotRecordedThrough) {
    // lchown to another owner requires root.
    if (geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    StartEngine();
    std::filesystem::create_directories(folder_ / "shared");
    std::filesystem::create_directories(folder_ / "theirs");
    // Mode 01777 makes the folder writable by everyone and sticky, which is the condition under
    // which another user's link is refused.
    ASSERT_EQ(chmod((folder_ / "shared").c_str(), 01777), 0);
    testing::WriteFile(folder_ / "theirs/victim.wav", {1, 2, 3});
    std::filesystem::create_symlink(folder_ / "theirs/victim.wav", folder_ / "shared/file.wav");
    std::filesystem::create_symlink(folder_ / "theirs", folder_ / "shared/folder");
    for (const char* link : {"shared/file.wav", "shared/folder"})
        ASSERT_EQ(lchown((folder_ / link).c_str(), 4242, 4242), 0);
    for (const char* name : {"shared/file.wav", "shared/folder/new.wav"}) {
        SCOPED_TRACE(name);
        // Both the file link and a path that goes through the folder link are refused with a
        // permission error.
        EXPECT_EQ(StartRecording(FileRequest(name, true)).code(), err::kPermissionError);
    }
    EXPECT_EQ(testing::ReadFile(folder_ / "theirs/victim.wav"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "theirs/new.wav"));
}

TEST_F(RecordingFunctions, AFailedRecordingLeavesTheOldFileAndNoNewOne) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.2);
    StartEngine();
    testing::WriteFile(folder_ / "old.wav", {4, 5, 6});
    // A configuration that asks for a compression the recording cannot produce, so each
    // synchronous start below fails with a bad-sound-format error.
    const std::string ima4 = "<recording-configuration><audio-compression-id>696d6134</audio-compression-id>"
                             "</recording-configuration>";
    // One target held data and one did not exist: the failure must leave the first unchanged and
    // the second not created.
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
    // The answers are used one per dialog, in order: the first dialog picks an AIFF at 22050 Hz,
    // mono, 24 bits, and the second is cancelled.
    UseAnswers("recording-settings = type=AIFF; rate=22050; channels=1; bits=24\n"
               "recording-settings = cancel\n");
    StartEngine();
    Result<std::string> text = RecordingFormatDialog(std::nullopt);
    ASSERT_TRUE(text) << text.status();
    // The chosen type shows up as the same file-format-id that the Aiff case below uses.
    EXPECT_NE(text->find("<file-format-id>41494646</file-format-id>"), std::string::npos);

    StartRequest request = FileRequest("chosen.aif", true);
    request.configuration = *text;
    Result<StartResult> recorded = StartRecording(request);
    ASSERT_TRUE(recorded) << recorded.status();
    ASSERT_EQ(recorded->kind, StartResult::Kind::kMovieReference);
    EXPECT_EQ(recorded->referencePath, Canonical("chosen.aif"));
    // pcm_s24be is 24-bit big-endian PCM, matching the bits=24 chosen in the dialog.
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "codec_name"), "pcm_s24be");
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "sample_rate"), "22050");
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "channels"), "1");
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "bits_per_sample"), "24");
    EXPECT_EQ(testing::DecodeWithFfmpeg(recorded->referencePath), InputSamples());

    // The cancelled dialog is given the earlier text, and cancelling it yields only the code, with
    // an empty message.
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
    // With the workaround on, the reference names "take_ref.mov" next to the recording, not the
    // recorded WAVE.
    EXPECT_EQ(recorded->referencePath, Canonical("take_ref.mov"));
}

TEST_F(RecordingFunctions, OnAnOlderSystemTheRecordingIsAMovie) {
    // The version variable selects the older recorder for the rest of the test; ScopedEnv restores
    // it when the test ends.
    ScopedEnv older("VELLARION_SYSTEM_VERSION", "10.4.11");
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 0.5);
    UseAnswers("recording-settings = rate=44100; channels=2; bits=16\n");
    StartEngine();
    Result<std::string> text = RecordingFormatDialog(std::nullopt);
    ASSERT_TRUE(text) << text.status();
    // The older recorder's configuration text starts with "<hex>" instead of the XML form the
    // current recorder uses.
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
    // The older recorder writes the samples as 16-bit big-endian PCM inside the movie.
    EXPECT_EQ(testing::ProbeField(recorded->referencePath, "codec_name"), "pcm_s16be");
    EXPECT_EQ(testing::DecodeWithFfmpeg(recorded->referencePath), InputSamples());

    // Its Stop looks at the state.
    EXPECT_EQ(StopRecording(false).status().code(), err::kWrongInternalState);
}

// The samples of a sound file as 16-bit values, decoded by sox (a WAVE, AIFF or AIFC file) or, for a
// movie, which sox does not read, by ffmpeg; `frames` cuts them to the file's first frames.
std::vector<int16_t> DecodeIndependently(const std::string& path) {
    // Movies are decoded by ffmpeg; every other file goes to sox.
    if (std::filesystem::path(path).extension() == ".mov")
        return testing::DecodeWithFfmpeg(path);
    // sox writes raw 16-bit signed little-endian samples to standard output, which RunTool returns
    // as bytes.
    const std::string bytes = testing::RunTool("sox '" + path + "' -t raw -e signed -b 16 -L -");
    // Integer division drops a trailing odd byte, so only whole 16-bit samples are copied.
    std::vector<int16_t> samples(bytes.size() / 2);
    // Skipping an empty copy keeps a null data pointer away from memcpy.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The first samples of a longer list.
bool StartsWith(const std::vector<int16_t>& all, const std::vector<int16_t>& start) {
    // The size check comes first, so std::equal never reads past the end of the longer list.
    return start.size() <= all.size() && std::equal(start.begin(), start.end(), all.begin());
}

// One second of the inputs below (44100 Hz, 16-bit stereo): a recorder's buffer.
constexpr size_t kBufferBytes = 176400;

struct FullDiskCase {
    const char* name;
    const char* systemVersion; // the older recorder before 10.5
    bool synchronous;
    const char* target;
};

class RecordingsOnAFullDisk : public RecordingFunctions, public ::testing::WithParamInterface<FullDiskCase> {};

// A disk of 600 kB holds about three seconds of the six recorded: the recording goes on past the failed
// writes and ends as it would, its file finished with what was written, and the disk full is answered.
TEST_P(RecordingsOnAFullDisk, KeepWhatWasWrittenAndAnswerMinus34) {
    const FullDiskCase& c = GetParam();
    // 614400 bytes is 3.48 buffers, so at most three whole buffers (529200 bytes) fit; with 2
    // buffers, 352800 + 176400 + 32768 = 561968 is not above 614400, so the checks below accept
    // exactly three.
    constexpr size_t kDiskBytes = 600 * 1024;
    const std::filesystem::path disk = folder_.path() / "disk";
    std::filesystem::create_directory(disk);
    // Mounting a size-limited tmpfs requires root; without root, or if the mount fails, the test
    // is skipped and the reason comes from errno.
    if (::geteuid() != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + std::to_string(kDiskBytes)).c_str()) != 0)
        GTEST_SKIP() << "a small disk is mounted only by root (" << std::strerror(errno) << ")";
    struct Unmount {
        std::string path;
        // A lazy unmount detaches the disk even while a file on it is still open, and it runs on
        // every exit from the test, including failed asserts.
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.string()};
    ScopedEnv version("VELLARION_SYSTEM_VERSION", c.systemVersion);
    UseInput("-r 44100 -b 16 -c 2", "sine 440 sine 660", 6);
    StartEngine();

    Status status;
    const std::string target = (disk / c.target).string();
    // The request's path is relative to the test's folder, so "disk/" puts the target on the small
    // mount.
    StartRequest request = FileRequest(std::string("disk/") + c.target, c.synchronous);
    if (c.synchronous) {
        status = StartRecording(request).status();
    } else {
        Result<StartResult> started = StartRecording(request);
        ASSERT_TRUE(started) << started.status();
        // The agent's main loop runs between calls: the older recorder's idle timer sees the failure.
        for (int turn = 0; turn < 40 && RecorderIsRecording(); ++turn)
            platform::corefoundation::RunLoop::Main().RunInMode(platform::corefoundation::kRunLoopDefaultMode,
                                                                0.25, false);
        status = StopRecording(false).status();
    }
    EXPECT_EQ(status.code(), err::kDiskFull) << status;
    EXPECT_EQ(status.message(), c.synchronous ? "The disk is full. Synchronous recording failed. The file holds "
                                                "what was recorded until then."
                                              : "The disk is full. Recording error.");

    // The file holds the input's first seconds, whole buffers, up to about what the disk holds.
    const std::vector<int16_t> recorded = DecodeIndependently(target);
    const size_t recordedBytes = recorded.size() * sizeof(int16_t);
    EXPECT_TRUE(StartsWith(InputSamples(), recorded)) << "the samples differ from the input's";
    // Only whole buffers are kept: a buffer whose write failed leaves no partial samples in the
    // file.
    EXPECT_EQ(recordedBytes % kBufferBytes, 0u);
    EXPECT_LE(recordedBytes, kDiskBytes);
    EXPECT_GT(recordedBytes + kBufferBytes + 32768, kDiskBytes) << recordedBytes << " bytes kept";
    EXPECT_FALSE(RecorderIsRecording());
    // Only the target is left on the disk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 1) << "no temporary left";
}

INSTANTIATE_TEST_SUITE_P(
    CurrentAndOlderRecorders, RecordingsOnAFullDisk,
    ::testing::Values(FullDiskCase{"CurrentSynchronous", "", true, "take.wav"},
                      FullDiskCase{"CurrentAsynchronous", "", false, "take.wav"},
                      FullDiskCase{"OlderSynchronous", "10.4.11", true, "take.mov"},
                      FullDiskCase{"OlderAsynchronous", "10.4.11", false, "take.mov"}),
    [](const ::testing::TestParamInfo<FullDiskCase>& param) { return std::string(param.param.name); });

struct KilledCase {
    const char* name;
    const char* target;
    const char* systemVersion; // the older recorder, which writes a movie, before 10.5
    const char* fileFormat;    // the configuration's file-format-id: WAVE, AIFF, AIFC; none for a movie
    size_t headerBytes;
    bool heldData; // the target held data before the recording
};

class RecordingsWhoseAgentIsKilled : public RecordingFunctions,
                                     public ::testing::WithParamInterface<KilledCase> {};

// The agent killed in the middle of an asynchronous recording: what was recorded up to the last whole
// buffer reads at its target, or, when the target held data, which it keeps, beside it; the next
// agent's Stop says what happened.
TEST_P(RecordingsWhoseAgentIsKilled, LeaveWhatWasRecordedReadable) {
    const KilledCase& c = GetParam();
    ScopedEnv version("VELLARION_SYSTEM_VERSION", c.systemVersion);
    UseInput("-r 44100 -b 16 -c 2", "sine 440 sine 660", 60);
    // The globals record in a page the agent and the next one share, as the plug-in's is.
    void* page = ::mmap(nullptr, sizeof(VELLARIONGLOBALS), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                        -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    SetSharedGlobals(static_cast<VELLARIONGLOBALS*>(page));
    // The shared pointer is cleared before the page is unmapped, so the globals never point into a
    // freed mapping.
    struct Unshare {
        void* page;
        ~Unshare() {
            SetSharedGlobals(nullptr);
            ::munmap(page, sizeof(VELLARIONGLOBALS));
        }
    } unshare{page};
    const std::string target = folder_ / c.target;
    const std::vector<uint8_t> held = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};
    if (c.heldData)
        testing::WriteFile(target, held);
    const std::filesystem::path named(c.target);
    // When the target held data, the recording goes to a file beside it, named with " (recording)"
    // before the extension; otherwise it goes to the target itself.
    const std::string recording =
        c.heldData
            ? std::string(folder_ / (named.stem().string() + " (recording)" + named.extension().string()))
            : target;
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t agent = ::fork();
    ASSERT_GE(agent, 0);
    // The child plays the agent. _Exit with a distinct code marks each failed step and skips the
    // test framework's cleanup in the child.
    if (agent == 0) {
        // The agent: records until two buffers are in the file (for 20 s at most), says how far it saw
        // it, and is killed.
        ::close(channel[0]);
        if (StartRecordingEngine() != err::kNoError)
            std::_Exit(1);
        StartRequest request = FileRequest(c.target, false);
        if (c.fileFormat)
            request.configuration = std::string("<recording-configuration><file-format-id>") + c.fileFormat +
                                    "</file-format-id></recording-configuration>";
        if (!StartRecording(request))
            std::_Exit(2);
        struct stat seen {};
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls the file every millisecond until it holds the header plus two buffers, or until 20
        // s have passed; the size last seen is sent to the parent either way.
        while ((::stat(recording.c_str(), &seen) != 0 ||
                size_t(seen.st_size) < c.headerBytes + 2 * kBufferBytes) &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t size = uint64_t(seen.st_size);
        if (::write(channel[1], &size, sizeof size) != sizeof size)
            std::_Exit(3);
        ::raise(SIGKILL);
    }
    ::close(channel[1]);
    uint64_t seenBytes = 0;
    const bool told = ::read(channel[0], &seenBytes, sizeof seenBytes) == sizeof seenBytes;
    ::close(channel[0]);
    int wait = 0;
    ASSERT_EQ(::waitpid(agent, &wait, 0), agent);
    // The test continues only if the child sent its size and died from the kill, not from one of
    // its own _Exit codes.
    ASSERT_TRUE(told && WIFSIGNALED(wait) && WTERMSIG(wait) == SIGKILL) << "the agent ended otherwise";

    // The next agent's Stop.
    StartEngine();
    const Status stopped = StopRecording(false).status();
    EXPECT_EQ(stopped.code(), err::kLinkServerDied);
    EXPECT_EQ(stopped.message(),
              std::string("The required process ended. Recording error. The recording ended with the process "
                          "that made it. ") +
                  (c.heldData ? "The file keeps what it held; what was recorded until then is beside it, in "
                                "the file of its name with \" (recording)\" before the extension."
                              : "The file holds what was recorded until then."));

    // The recording reads as the input's first seconds: what its header counts, whole buffers, within a
    // buffer (the one being written, or written but not yet counted) of what the agent saw in the file
    // and of what the file holds.
    const std::vector<int16_t> recorded = DecodeIndependently(recording);
    const size_t recordedBytes = recorded.size() * sizeof(int16_t);
    const size_t fileBytes = std::filesystem::file_size(recording);
    EXPECT_TRUE(StartsWith(InputSamples(), recorded)) << "the samples differ from the input's";
    EXPECT_GE(recordedBytes, kBufferBytes);
    EXPECT_EQ(recordedBytes % kBufferBytes, 0u);
    // For Wave, the agent saw at least 44 + 352800 bytes, so the header count may trail what was
    // seen by at most one buffer.
    EXPECT_GE(c.headerBytes + recordedBytes + kBufferBytes, seenBytes);
    // Whatever the file holds beyond the header and the counted samples is at most the one buffer
    // that was being written.
    EXPECT_LE(fileBytes - c.headerBytes - recordedBytes, kBufferBytes);
    Result<media::Movie> ours = media::OpenMovieFile(recording);
    ASSERT_TRUE(ours) << ours.status();
    // Duration / timeScale seconds must equal recordedBytes / kBufferBytes seconds; the equation
    // is cross-multiplied so that no division rounds.
    EXPECT_EQ(uint64_t(ours->Duration()) * kBufferBytes, uint64_t(ours->timeScale) * recordedBytes)
        << "our reader reads as many seconds";
    if (c.heldData) {
        EXPECT_EQ(testing::ReadFile(target), held) << "the target keeps what it held";
        // Three entries: the input, the unchanged target and the recording beside it.
        EXPECT_EQ(FolderItems(), 3u) << "the input, the target and the recording beside it";
    } else {
        EXPECT_EQ(FolderItems(), 2u) << "the input and the target, nothing beside";
    }
}

INSTANTIATE_TEST_SUITE_P(
    CurrentAndOlderRecorders, RecordingsWhoseAgentIsKilled,
    ::testing::Values(KilledCase{"Wave", "take.wav", "", "57415645", 44, false},
                      KilledCase{"Aiff", "take.aif", "", "41494646", 54, false},
                      KilledCase{"Aifc", "take.aifc", "", "41494643", 86, false},
                      KilledCase{"WaveThatHeldData", "take.wav", "", "57415645", 44, true},
                      KilledCase{"AifcThatHeldData", "take.aifc", "", "41494643", 86, true},
                      KilledCase{"Movie", "take.mov", "10.4.11", nullptr, 20 + 4096 + 16, false},
                      KilledCase{"MovieThatHeldData", "take.mov", "10.4.11", nullptr, 20 + 4096 + 16, true}),
    [](const ::testing::TestParamInfo<KilledCase>& param) { return std::string(param.param.name); });

// A recording into a file that held data, stopped as it should be, takes the file's place: nothing is
// left beside it.
TEST_F(RecordingFunctions, ARecordingIntoAFileThatHeldDataReplacesItWhole) {
    UseInput("-r 44100 -b 16 -c 2", "sine 440", 1.2);
    StartEngine();
    // The target starts with 100 bytes of data, so the recording is made beside it until Stop.
    testing::WriteFile(folder_ / "take.wav", std::vector<uint8_t>(100, 7));
    ASSERT_TRUE(StartRecording(FileRequest("take.wav", false)));
    // While the recording runs, its file sits beside the target, which has not been touched yet.
    EXPECT_EQ(FolderItems(), 3u) << "the input, the target and the recording beside it";
    Result<std::string> stopped = StopRecording(false);
    ASSERT_TRUE(stopped) << stopped.status();
    // After Stop the target holds the whole 1.2 second input, and the file that was beside it is
    // gone.
    EXPECT_EQ(DecodeIndependently(*stopped), InputSamples());
    EXPECT_EQ(FolderItems(), 2u) << "the input and the target, nothing beside";
}

} // namespace
} // namespace vell::recording::functions
