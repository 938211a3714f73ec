// Fuzzes the recording configuration text: reads the input into audio settings, then checks that the
// text the settings write of a device named by the input always reads back (an empty UID is written as
// an empty element, which the reader refuses like any element without text).
#include "recording/audio_settings.h"
#include "recording/configuration_text.h"
#include "recording/testing/fake_input_devices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell;
    using namespace vell::recording;
    const std::string input(reinterpret_cast<const char*>(data), size);
    testing::ScopedInputDevices devices({{1, "default", "Default"}, {2, input.c_str(), input}});
    RefPtr<ICoreAudioSettings> settings;
    if (CreateCoreAudioSettings(settings.Receive()) != err::kNoError)
        std::abort();
    settings->FromXML(input.c_str());

    const std::string uid = input.c_str();
    if (uid.empty())
        return 0;
    if (settings->SetInputDeviceUID(uid.c_str()) != err::kNoError)
        std::abort();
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
    return 0;
}
