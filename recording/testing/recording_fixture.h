// For tests of recordings: the device layer's input devices, recording a sound made by sox (the default
// input device), on the virtual clock with the main run loop on it too; targets in a folder of the test's
// own; answers for the settings dialogs.
#pragma once

#include "base/error_codes.h"
#include "media/audio/audio_device.h"
#include "media/testing/media_fixtures.h"
#include "platform/appkit/event_loop.h"
#include "platform/appkit/responder.h"
#include "platform/corefoundation/run_loop.h"
#include "recording/input_devices.h"
#include "recording/recorder.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vell::testing {

class RecordingTest : public ::testing::Test {
protected:
    // What a recorder answers to a call its state does not allow: err::kWrongInternalState (-3155), mapped.
    static constexpr int32_t kNotRecording = int32_t(0xB0FFF3AD);

    void SetUp() override {
        // The device clock is chosen once, at its first use: every recording test of a program runs on
        // the virtual one.
        setenv("VELLARION_AUDIO_CLOCK", "virtual", 1);
        ASSERT_TRUE(audio::DeviceClock().IsVirtual());
        platform::corefoundation::RunLoop::Main().SetClock(audio::DeviceClock());
        previousDevices_ = recording::InstallInputDevices(recording::DeviceLayerInputDevices());
        platform::appkit::SetScriptedInput({});
    }
    void TearDown() override { recording::InstallInputDevices(previousDevices_); }

    // A recorder from its factory, which must make it.
    static recording::RefPtr<recording::INewRecordingManager>
    MakeRecorderWith(recording::RecorderMaker create) {
        recording::RefPtr<recording::INewRecordingManager> recorder;
        EXPECT_EQ(create(recorder.Receive()), err::kNoError);
        return recorder;
    }

    // A sox-made input, which the default input device plays.
    std::string UseInput(const std::string& format, const std::string& synth, double seconds) {
        input_ = MakeSox(folder_, "input.wav", format, synth, seconds);
        inputSetting_.emplace("VELLARION_AUDIO_INPUT", ("file:" + input_).c_str());
        return input_;
    }

    // The answer file of the dialogs.
    void UseAnswers(const std::string& answers) {
        WriteFile(folder_ / "answers", std::vector<uint8_t>(answers.begin(), answers.end()));
        answers_.emplace("VELLARION_ANSWERS", (folder_ / "answers").c_str());
        platform::appkit::ReloadAnswers();
    }

    // An existing file of the test's folder as a target.
    files::AliasRecord Target(const std::string& name, const std::vector<uint8_t>& contents = {}) {
        const std::string path = folder_ / name;
        WriteFile(path, contents);
        return files::AliasRecord{std::filesystem::canonical(path).string()};
    }

    // The input's samples as ffmpeg reads them.
    std::vector<int16_t> InputSamples() const { return DecodeWithFfmpeg(input_); }

    // The input in 8 bits as sox writes it without dither (each sample rounded to the nearest), read
    // back by ffmpeg.
    std::vector<int16_t> InputInEightBits() const {
        const std::string eight = folder_ / "input-8-bit.wav";
        RunTool("sox '" + input_ + "' -b 8 -D '" + eight + "'");
        return DecodeWithFfmpeg(eight);
    }

    // The items of the test's folder.
    size_t FolderItems() const {
        return size_t(std::distance(std::filesystem::directory_iterator(folder_.path()), {}));
    }

    MediaFolder folder_;
    std::string input_;
    std::optional<ScopedEnv> inputSetting_;
    std::optional<ScopedEnv> answers_;
    std::shared_ptr<const recording::IInputDevices> previousDevices_;
};

} // namespace vell::testing
