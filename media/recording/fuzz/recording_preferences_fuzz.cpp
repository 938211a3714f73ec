// Fuzzes the recording settings dialog on two test devices: the input is the recording's settings text
// up to the first zero byte, then the dialog's answers, one a line. Whatever the dialog confirms must be
// a choice its menus offer and must write a settings text that reads back.
#include "media/recording/recording_preferences.h"
#include "media/recording/settings_answer.h"
#include "media/testing/media_fixtures.h"
#include "platform/appkit/responder.h"
#include "recording/configuration_text.h"
#include "recording/testing/fake_input_devices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vell;

// At most this many answer lines are taken from one input.
constexpr size_t kMaxAnswerLines = 4;

// One folder made on the first call and shared by every input: LLVMFuzzerInitialize points the
// answers variable at its "answers" file, and each input rewrites that file.
vell::testing::MediaFolder& Folder() {
    static vell::testing::MediaFolder folder;
    return folder;
}

// Device 1, "wide", keeps the fake device's defaults, while device 2, "narrow", offers only 44100
// Hz, one channel and 16 bits, so what the menus offer depends on the chosen device.
std::vector<vell::testing::FakeDevice> Devices() {
    vell::testing::FakeDevice narrow{2, "narrow", "Narrow mic"};
    narrow.sampleRates = {44100};
    narrow.channelCounts = {1};
    narrow.bitDepths = {16};
    return {{1, "wide", "Wide mic"}, narrow};
}

// Takes at most kMaxAnswerLines lines, each written as "key = line". Because the loop runs while
// at <= size, "a\nb" gives "a" then "b" (at 4 > 3 ends it), and empty text still gives one empty
// answer. The parser's result is discarded; the call only runs it on the line.
std::string Answers(std::string_view text) {
    std::string answers;
    size_t lines = 0;
    for (size_t at = 0; at <= text.size() && lines < kMaxAnswerLines; ++lines) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        (void)recording::ParseSettingsAnswer(line);
        answers += std::string(recording::kSettingsAnswerKey) + " = " + std::string(line) + "\n";
        at = end + 1;
    }
    return answers;
}

// Any failure aborts, which the fuzzer reports as a crash: the device must be one of the two
// fakes, the channels 1 or 2, and the rate and bits entries of the dialog's own tables.
void CheckConfirmed(ICoreAudioRecordingPreferencesController& dialog) {
    using Dialog = CCoreAudioRecordingPreferencesController;
    RefPtr<ICoreAudioSettings> settings;
    if (dialog.GetSettings(settings.Receive()) != err::kNoError)
        std::abort();
    std::string uid;
    double rate = 0;
    uint32_t bits = 0;
    uint32_t channels = 0;
    settings->GetInputDeviceUID(&uid);
    settings->GetSampleRate(&rate);
    settings->GetSampleSize(&bits);
    settings->GetChannels(&channels);
    if ((uid != "wide" && uid != "narrow") || (channels != 1 && channels != 2) ||
        std::find(Dialog::kSampleRates.begin(), Dialog::kSampleRates.end(), rate) ==
            Dialog::kSampleRates.end() ||
        std::find(Dialog::kBitResolutions.begin(), Dialog::kBitResolutions.end(), bits) ==
            Dialog::kBitResolutions.end())
        std::abort();
    // The written text must read back with success and exactly six elements, counted by the
    // callback.
    std::string text;
    settings->ToXML(&text);
    int read = 0;
    const int32_t status =
        ReadConfigurationText(text.c_str(), [&read](ConfigurationElement, const std::string&) {
            ++read;
            return err::kNoError;
        });
    if (status != err::kNoError || read != 6)
        std::abort();
}

} // namespace

// Runs once before any input; the final 1 overwrites a value already set.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("VELLARION_ANSWERS", (Folder() / "answers").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a zero byte the whole input is settings text, and the answers come from an empty
    // view, so there is one empty answer.
    const size_t split = std::min(input.find('\0'), input.size());
    const std::string settingsText(input.substr(0, split));
    const std::string answers = Answers(split < input.size() ? input.substr(split + 1) : std::string_view());
    vell::testing::WriteFile(Folder() / "answers", std::vector<uint8_t>(answers.begin(), answers.end()));
    // The reload comes after the write, so it sees this input's answers.
    appkit::ReloadAnswers();

    // The fake devices stay installed only while this input runs.
    vell::testing::ScopedInputDevices devices(Devices());
    RefPtr<ICoreAudioRecordingPreferencesController> dialog;
    if (MakeRecordingPreferencesController(dialog.Receive()) != err::kNoError)
        std::abort();
    // Empty text keeps the dialog's defaults. FromXML's result is not checked, so malformed text
    // still reaches SetSettings.
    if (!settingsText.empty()) {
        RefPtr<ICoreAudioSettings> given;
        if (CreateCoreAudioSettings(given.Receive()) != err::kNoError)
            std::abort();
        given->FromXML(settingsText.c_str());
        if (dialog->SetSettings(given.get()) != err::kNoError)
            std::abort();
    }
    // Only a confirmed dialog is checked; any other outcome ends the input with 0.
    if (dialog->RunModal() == kMappedNoError)
        CheckConfirmed(*dialog);
    return 0;
}
