// The contract of the recording settings dialog: it edits a copy of a recording's audio settings.
#pragma once

#include "recording/audio_settings.h"
#include "recording/unknown.h"

#include <cstdint>

namespace vell::recording {

class ICoreAudioRecordingPreferencesController : public IUnknown {
public:
    static constexpr InterfaceID kIID = InterfaceID::Parse("CE9ACD8D-E3B2-486E-BBA2-B3FE03AEA4B6");

    // Runs the dialog: success when the user confirms, the mapped err::kUserCanceled when not.
    virtual int32_t RunModal() = 0;
    // The controller keeps a copy of the settings.
    virtual int32_t SetSettings(ICoreAudioSettings* settings) = 0;
    // *out := a new copy of the controller's settings, which the caller releases.
    virtual int32_t GetSettings(ICoreAudioSettings** out) = 0;
};

// Makes a new dialog controller, initialised, with one reference for the caller in *out; on failure
// *out is null and the answer is why.
using PreferencesControllerMaker = int32_t (*)(ICoreAudioRecordingPreferencesController** out);

// The maker CreateRecordingPreferencesController uses (the media engine's dialog); until it is set the
// answer is err::kComNotImplemented. Answers the previous maker.
PreferencesControllerMaker SetPreferencesControllerMaker(PreferencesControllerMaker maker);

// A null `out` answers err::kComInvalidArgument; otherwise the maker's answer.
int32_t CreateRecordingPreferencesController(ICoreAudioRecordingPreferencesController** out);

} // namespace vell::recording
