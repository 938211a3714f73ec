// Fuzzes the recording settings dialog on two test devices: the input is the recording's settings text
// up to the first zero byte, then the dialog's answers, one a line. Whatever the dialog confirms must be
// a choice its menus offer and must write a settings text that reads back to the same settings.
#include "media/recording_functions/recording_preferences.h"
#include "media/recording_functions/settings_answer.h"
#include "media/testing/answer_file.h"
#include "recording/testing/fake_input_devices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vell;
using namespace vell::recording;
using namespace vell::recording::functions;

// At most this many answer lines are taken from one input.
constexpr size_t kMaxAnswerLines = 4;

vell::testing::AnswerFile& TheAnswerFile() {
    static vell::testing::AnswerFile file;
    return file;
}

std::vector<vell::testing::FakeDevice> Devices() {
    vell::testing::FakeDevice narrow{2, "narrow", "Narrow mic"};
    narrow.sampleRates = {44100};
    narrow.channelCounts = {1};
    narrow.bitDepths = {16};
    return {{1, "wide", "Wide mic"}, narrow};
}

std::string Answers(std::string_view text) {
    std::string answers;
    size_t lines = 0;
    for (size_t at = 0; at <= text.size() && lines < kMaxAnswerLines; ++lines) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        (void)recording::functions::ParseSettingsAnswer(line);
        answers += std::string(recording::functions::kSettingsAnswerKey) + " = " + std::string(line) + "\n";
        at = end + 1;
    }
    return answers;
}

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
    // Its text reads back to the same settings.
    std::string text;
    settings->ToXML(&text);
    RefPtr<ICoreAudioSettings> again;
    if (CreateCoreAudioSettings(again.Receive()) != err::kNoError)
        std::abort();
    again->FromXML(text.c_str());
    std::string rewritten;
    again->ToXML(&rewritten);
    if (rewritten != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(input.find('\0'), input.size());
    const std::string settingsText(input.substr(0, split));
    const std::string answers = Answers(split < input.size() ? input.substr(split + 1) : std::string_view());
    TheAnswerFile().Answer(answers);

    vell::testing::ScopedInputDevices devices(Devices());
    RefPtr<ICoreAudioRecordingPreferencesController> dialog;
    if (MakeRecordingPreferencesController(dialog.Receive()) != err::kNoError)
        std::abort();
    if (!settingsText.empty()) {
        RefPtr<ICoreAudioSettings> given;
        if (CreateCoreAudioSettings(given.Receive()) != err::kNoError)
            std::abort();
        given->FromXML(settingsText.c_str());
        if (dialog->SetSettings(given.get()) != err::kNoError)
            std::abort();
    }
    if (dialog->RunModal() == kMappedNoError)
        CheckConfirmed(*dialog);
    return 0;
}
