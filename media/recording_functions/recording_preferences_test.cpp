/*
 * Tests the recording settings dialog against fake input devices and an answer file. Each test
 * installs the devices, writes the answers and points the environment at them before the dialog is
 * made, because the menus are built from whatever is installed at that moment. RunModal then
 * consumes the answers line by line. The tests check the resulting controls, the XML of the
 * settings and how many beeps were counted.
 */
#include "media/recording_functions/recording_preferences.h"

#include "recording/testing/fake_input_devices.h"
#include "media/testing/media_fixtures.h"
#include "platform/appkit/beep.h"
#include "platform/appkit/responder.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

namespace vell::recording::functions {
namespace {

using testing::FakeDevice;
using testing::MediaFolder;
using testing::ScopedEnv;
using testing::ScopedInputDevices;

// The status RunModal answers when the dialog is cancelled or runs out of answers.
constexpr int32_t kCancelled = int32_t(0xB0FFFF80); // the mapped -128

// A dialog on test devices, answered by the lines of an answer file.
class RecordingPreferences : public ::testing::Test {
protected:
    RefPtr<CCoreAudioRecordingPreferencesController> MakeDialog(std::vector<FakeDevice> devices,
                                                                const std::string& answers) {
        // The devices are installed before the maker runs, because Init reads them only once.
        devices_.emplace(std::move(devices));
        testing::WriteFile(folder_ / "answers", std::vector<uint8_t>(answers.begin(), answers.end()));
        answers_.emplace("VELLARION_ANSWERS", (folder_ / "answers").c_str());
        // Reloads so that the answers come from the file just written rather than from an earlier
        // test's file.
        platform::appkit::ReloadAnswers();
        RefPtr<ICoreAudioRecordingPreferencesController> made;
        EXPECT_EQ(MakeRecordingPreferencesController(made.Receive()), err::kNoError);
        // The maker hands out the interface, so the test takes over its reference as the concrete
        // class in order to reach controls().
        return RefPtr<CCoreAudioRecordingPreferencesController>::Adopt(
            static_cast<CCoreAudioRecordingPreferencesController*>(made.Detach()));
    }

    // The text of the dialog's settings.
    static std::string Chosen(CCoreAudioRecordingPreferencesController& dialog) {
        RefPtr<ICoreAudioSettings> settings;
        EXPECT_EQ(dialog.GetSettings(settings.Receive()), err::kNoError);
        std::string text;
        // Stays empty when GetSettings has nothing to give.
        if (settings)
            settings->ToXML(&text);
        return text;
    }

    static std::vector<FakeDevice> TwoDevices() {
        // "narrow" offers only 44100 Hz and mono, so the stereo default is refused for it; "wide"
        // keeps the fake's default capabilities.
        FakeDevice narrow{2, "narrow", "Narrow mic"};
        narrow.sampleRates = {44100};
        narrow.channelCounts = {1};
        return {{1, "wide", "Wide mic"}, narrow};
    }

    MediaFolder folder_;
    std::optional<ScopedInputDevices> devices_;
    std::optional<ScopedEnv> answers_;
};

TEST_F(RecordingPreferences, StartsWithTheDefaultsOfTheAudioSystem) {
    auto dialog = MakeDialog(TwoDevices(), "");
    const auto& c = dialog->controls();
    ASSERT_EQ(c.devices.size(), 2u);
    EXPECT_EQ(c.device, 0u) << "the default input device";
    ASSERT_EQ(c.fileTypes.size(), 3u);
    EXPECT_EQ(c.fileTypes[*c.fileType].code, FourCC("WAVE"));
    ASSERT_EQ(c.formats.size(), 1u);
    EXPECT_EQ(c.formats[*c.format].name, "Linear PCM");
    EXPECT_EQ(c.channels, 2u);
    EXPECT_EQ(c.rateItem, 6u);
    EXPECT_EQ(c.bitsItem, 2u);
    // The null check comes before the missing-settings check.
    EXPECT_EQ(dialog->GetSettings(nullptr), err::kComInvalidArgument);
    RefPtr<ICoreAudioSettings> none;
    // No SetSettings call and no RunModal have happened yet, so there are no settings.
    EXPECT_EQ(dialog->GetSettings(none.Receive()), err::kComUnexpected);
}

TEST_F(RecordingPreferences, AnAnswersChoicesBecomeTheSettings) {
    auto dialog =
        MakeDialog(TwoDevices(), "recording-settings = type=AIFF; rate=22050; channels=mono; bits=24\n");
    // No settings were given, so ApplyControls creates them. The lpcm format chosen before stays
    // chosen because the new type has it.
    EXPECT_EQ(dialog->RunModal(), kMappedNoError);
    EXPECT_EQ(Chosen(*dialog), "<recording-configuration>\n"
                               "  <input-device-id>wide</input-device-id>\n"
                               "  <input-device-name>Wide mic</input-device-name>\n"
                               "  <file-format-id>41494646</file-format-id>\n"
                               "  <audio-compression-id>6c70636d</audio-compression-id>\n"
                               "  <sample-rate>22050</sample-rate>\n"
                               "  <sample-size>24</sample-size>\n"
                               "  <number-of-channels>1</number-of-channels>\n"
                               "</recording-configuration>");
}

TEST_F(RecordingPreferences, AChoiceItCannotTakeBeepsAndTheNextAnswerCounts) {
    auto dialog = MakeDialog(TwoDevices(), "recording-settings = rate=96000\n"        // no such rate
                                           "recording-settings = type=MP3\n"          // no such type
                                           "recording-settings = device=Narrow mic\n" // cannot record stereo
                                           "recording-settings = volume=11\n"         // no such choice
                                           "recording-settings = device=Narrow mic; channels=1\n");
    // Beeps are counted as a difference, because the counter is not reset between dialogs.
    const int beeps = platform::appkit::BeepCount();
    EXPECT_EQ(dialog->RunModal(), kMappedNoError);
    // Each of the first four lines is refused: an unlisted rate, an unlisted type, a device that
    // cannot record stereo, and an unknown choice name that fails to parse.
    EXPECT_EQ(platform::appkit::BeepCount() - beeps, 4);
    const std::string chosen = Chosen(*dialog);
    EXPECT_NE(chosen.find("<input-device-id>narrow</input-device-id>"), std::string::npos);
    EXPECT_NE(chosen.find("<number-of-channels>1</number-of-channels>"), std::string::npos);
}

TEST_F(RecordingPreferences, CancelOrNoAnswerLeftCancels) {
    for (const char* answers :
         {"recording-settings = cancel\nrecording-settings = ok\n", "", "recording-settings = x\n"}) {
        auto dialog = MakeDialog(TwoDevices(), answers);
        EXPECT_EQ(dialog->RunModal(), kCancelled) << answers;
    }
}

TEST_F(RecordingPreferences, OkWithoutADeviceBeepsAndStays) {
    // The device menu is built when the dialog is made; there was no device then.
    auto dialog = MakeDialog({}, "recording-settings = ok\nrecording-settings = device=wide\n");
    EXPECT_TRUE(dialog->controls().devices.empty());
    // Swapping the devices now has no effect on the menu, which was built earlier.
    devices_.emplace(TwoDevices());
    RefPtr<ICoreAudioSettings> given;
    ASSERT_EQ(CreateCoreAudioSettings(given.Receive()), err::kNoError);
    // Settings are given so that ApplyControls reaches its device check instead of creating
    // settings.
    ASSERT_EQ(dialog->SetSettings(given.get()), err::kNoError);
    const int beeps = platform::appkit::BeepCount();
    EXPECT_EQ(dialog->RunModal(), kCancelled);
    // One for OK without a device, one for a device the menu does not have.
    EXPECT_EQ(platform::appkit::BeepCount() - beeps, 2);
}

TEST_F(RecordingPreferences, ShowsTheGivenSettingsAndKeepsWhatIsNotChanged) {
    auto dialog = MakeDialog(TwoDevices(), "recording-settings = ok\n");
    RefPtr<ICoreAudioSettings> given;
    ASSERT_EQ(CreateCoreAudioSettings(given.Receive()), err::kNoError);
    given->SetInputDeviceUID("narrow");
    given->SetFileFormat(FourCC("AIFC"));
    given->SetSampleRate(44100);
    given->SetChannels(1);
    given->SetSampleSize(24);
    ASSERT_EQ(dialog->SetSettings(given.get()), err::kNoError);
    EXPECT_EQ(dialog->SetSettings(nullptr), err::kComInvalidArgument);
    const int beeps = platform::appkit::BeepCount();
    EXPECT_EQ(dialog->RunModal(), kMappedNoError);
    EXPECT_EQ(platform::appkit::BeepCount(), beeps);
    // 24 bits is the third of {8, 16, 24, 32}.
    EXPECT_EQ(dialog->controls().bitsItem, 3u);
    const std::string chosen = Chosen(*dialog);
    EXPECT_NE(chosen.find("<file-format-id>41494643</file-format-id>"), std::string::npos);
    EXPECT_NE(chosen.find("<sample-size>24</sample-size>"), std::string::npos);
    EXPECT_NE(chosen.find("<input-device-id>narrow</input-device-id>"), std::string::npos);

    // Settings of a device that is gone beep as they are shown; the default device stays chosen.
    auto again = MakeDialog(TwoDevices(), "recording-settings = ok\n");
    // This UID gives no device ID, so ShowSettings beeps once and the default device from Init
    // stays selected.
    given->SetInputDeviceUID("unplugged");
    ASSERT_EQ(again->SetSettings(given.get()), err::kNoError);
    const int before = platform::appkit::BeepCount();
    EXPECT_EQ(again->RunModal(), kMappedNoError);
    EXPECT_EQ(platform::appkit::BeepCount() - before, 1);
    EXPECT_NE(Chosen(*again).find("<input-device-id>wide</input-device-id>"), std::string::npos);
}

} // namespace
} // namespace vell::recording::functions
