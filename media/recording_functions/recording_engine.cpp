/*
 * Sets up recording for the process: installs the device layer's input devices, two recorder
 * makers and the settings dialog maker, then keeps the recording manager until StopRecordingEngine
 * drops it.
 */
#include "media/recording_functions/recording_engine.h"

#include "recording/core_audio_recorder.h"
#include "recording/input_devices.h"
#include "media/recording_functions/recording_preferences.h"
#include "media/recording_functions/sound_manager_recorder.h"

namespace vell::recording::functions {
namespace {

// A function-local static, made on first use and shared by Start and Stop.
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

} // namespace vell::recording::functions
