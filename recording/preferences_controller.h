// The contract of the recording settings dialog: it edits a copy of a recording's audio settings.
#pragma once

#include "recording/audio_settings.h"
#include "recording/unknown.h"

#include <cstdint>

namespace vell {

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

} // namespace vell
