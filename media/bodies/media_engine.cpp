/*
 * Starts and stops the process's media engine. The run-loop clock is set before anything else. The
 * player pool is made next, then the workaround flags are set, the recording engine is started and
 * old temporary items are tidied. Stopping releases the players before it stops the recording
 * engine.
 */
#include "media/bodies/media_engine.h"

#include "core/shared/option_flags.h"
#include "media/audio/audio_device.h"
#include "media/bodies/tidy_temporary_items.h"
#include "media/framework/version.h"
#include "media/recording_functions/recording_engine.h"
#include "media/sound/media_pool.h"
#include "platform/corefoundation/run_loop.h"

namespace vell::bodies {
namespace {

// Host API versions up to and including this value set flags A and B; for example, 54 sets them
// and 57 leaves them as they were.
constexpr int16_t kLastApiVersionWithWorkarounds = 54;
static_assert(media::FrameworkVersionCode() >= 0x0700,
              "the engine needs the framework's version 7.0 or later");

} // namespace

bool StartMediaEngine(int16_t hostApiVersion) {
    platform::corefoundation::RunLoop::Main().SetClock(audio::DeviceClock());
    // Called only so the pool exists from the start; its answer is not used.
    sound::GetMediaPool();
    if (hostApiVersion <= kLastApiVersionWithWorkarounds) {
        SetOptionFlagA(1, true);
        SetOptionFlagB(1, true);
    }
    // Without a recorder now, the recording functions make one when they first need it.
    (void)recording::functions::StartRecordingEngine();
    TidyTemporaryItems();
    return true;
}

void StopMediaEngine() {
    sound::GetMediaPool().StopAll();
    recording::functions::StopRecordingEngine();
}

} // namespace vell::bodies
