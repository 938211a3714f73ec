/*
 * Starts and stops the media engine. Start sets the main run loop's clock to the audio device
 * clock, calls the media pool, sets option flags for older hosts and keeps a recorder reference;
 * stop stops all pool media and drops that reference.
 */
#include "media/media_engine.h"

#include "core/option_flags.h"
#include "media/framework/version.h"
#include "media/sound/media_pool.h"
#include "platform/audio/audio_device.h"
#include "platform/corefoundation/run_loop.h"
#include "recording/recorder.h"

namespace vell {
namespace {

constexpr int16_t kLastApiVersionWithWorkarounds = 54;
static_assert(media::FrameworkVersionCode() >= 0x0700,
              "the engine needs the framework's version 7.0 or later");

// The reference the running engine keeps on the process's recorder.
RefPtr<INewRecordingManager> gRecorder;

} // namespace

bool StartMediaEngine(int16_t hostApiVersion) {
    corefoundation::RunLoop::Main().SetClock(audio::DeviceClock());
    sound::GetMediaPool();
    // Host API 54 or lower sets flags A and B at index 1; 55 sets neither.
    if (hostApiVersion <= kLastApiVersionWithWorkarounds) {
        SetOptionFlagA(1, true);
        SetOptionFlagB(1, true);
    }
    (void)GetRecordingManager(gRecorder.Receive());
    return true;
}

void StopMediaEngine() {
    sound::GetMediaPool().StopAll();
    gRecorder.Reset();
}

} // namespace vell
