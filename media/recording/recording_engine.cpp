/*
 * Sets up recording for the process: installs the device layer's input devices, the two recorder
 * makers and the settings dialog maker, then gets the recording manager and holds it until
 * StopRecordingEngine resets the reference.
 */
#include "media/recording/recording_engine.h"

#include "media/recording/recording_preferences.h"
#include "media/recording/sound_manager_recorder.h"
#include "recording/core_audio_recorder.h"
#include "recording/input_devices.h"

namespace vell::recording {
namespace {

RefPtr<INewRecordingManager>& EngineReference() {
    static RefPtr<INewRecordingManager> recorder;
    return recorder;
}

} // namespace

int32_t StartRecordingEngine() {
    InstallInputDevices(DeviceLayerInputDevices());
    SetRecorderMakers({CreateCoreAudioRecorder, CreateSoundManagerRecorder});
    SetPreferencesControllerMaker(MakeRecordingPreferencesController);
    return GetRecordingManager(EngineReference().Receive());
}

void StopRecordingEngine() {
    EngineReference().Reset();
}

} // namespace vell::recording
