// The recording settings dialog of current systems: the user picks the input device, the file type, the
// data format, mono or stereo, the sample rate and the bit resolution of a recording, on a copy of its
// audio settings. The menus are built from what the audio system reports. The dialog is headless: its
// answers come from the answer file (settings_answer.h); a choice it cannot take, or OK while a menu
// has no choice, beeps.
#pragma once

#include "media/audio/audio_device.h"
#include "recording/audio_settings.h"
#include "recording/preferences_controller.h"
#include "media/recording_functions/settings_answer.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vell::recording::functions {

class CCoreAudioRecordingPreferencesController final
    : public RefCounted<ICoreAudioRecordingPreferencesController> {
public:
    static constexpr std::array<double, 7> kSampleRates = kStandardSampleRates;
    static constexpr std::array<uint32_t, 4> kBitResolutions{8, 16, 24, 32};

    // An item of the file-type or the format menu.
    struct CodeItem {
        FourCC code;
        std::string name;
    };
    // What the dialog shows; a menu's selection is an index into its items.
    struct Controls {
        std::vector<audio::InputDeviceInfo> devices;
        std::optional<size_t> device;
        std::vector<CodeItem> fileTypes;
        std::optional<size_t> fileType;
        std::vector<CodeItem> formats;
        std::optional<size_t> format;
        uint32_t channels = 2;
        size_t rateItem = 6; // 1 to 7, kSampleRates
        size_t bitsItem = 2; // 1 to 4, kBitResolutions
    };

    // Builds the menus and selects the defaults: the default input device, "WAVE", "lpcm", stereo,
    // 44100 Hz, 16 bits. Menus that cannot be built stay empty; the answer is success all the same.
    int32_t Init();
    // Shows the settings (when it has some) and takes answers until one confirms (success) or none is
    // left or one cancels (the mapped err::kUserCanceled).
    int32_t RunModal() override;
    // Keeps a copy of the settings (a null one answers err::kComInvalidArgument).
    int32_t SetSettings(ICoreAudioSettings* settings) override;
    // A copy of its settings; err::kComUnexpected without any.
    int32_t GetSettings(ICoreAudioSettings** out) override;

    const Controls& controls() const { return controls_; }

private:
    // The format menu of a file type: its formats that the audio system encodes; empty for a type that
    // is not in the file-type menu.
    std::vector<CodeItem> FormatMenu(FourCC fileType) const;
    // Selects the first item of the type (none when no item has it) and builds its format menu.
    void SelectFileType(Controls& controls, FourCC fileType) const;
    static void SelectFormat(Controls& controls, FourCC format);
    void ShowSettings();
    // Takes the answer's choices into the controls; false (nothing taken) when the dialog cannot take
    // one of them.
    bool TakeChoices(const recording::functions::SettingsAnswer& answer);
    // Applies the controls to the settings (made when there are none); false when a menu has no choice.
    bool ApplyControls();

    Controls controls_;
    RefPtr<ICoreAudioSettings> settings_;
};

// The dialog's maker for SetPreferencesControllerMaker.
int32_t MakeRecordingPreferencesController(ICoreAudioRecordingPreferencesController** out);

} // namespace vell::recording::functions
