#include "media/bodies/media_engine.h"

#include "base/temporary_items.h"
#include "base/unique_fd.h"
#include "core/shared/option_flags.h"
#include "files/operations/file_tree.h"
#include "files/operations/file_update.h"
#include "media/audio/audio_device.h"
#include "media/framework/temporary_items.h"
#include "media/framework/version.h"
#include "media/recording_functions/recording_engine.h"
#include "media/sound/media_pool.h"
#include "platform/corefoundation/run_loop.h"

namespace vell {
namespace {

constexpr int16_t kLastApiVersionWithWorkarounds = 54;
static_assert(media::FrameworkVersionCode() >= 0x0700,
              "the engine needs the framework's version 7.0 or later");

// What agents that have ended left in the user's temporary-items folder goes: the updates they cut short
// are completed or undone, their temporary files and folders and the result files they reserved but
// never filled are removed. What a running agent uses, and every finished result, stays.
void TidyTemporaryItems() {
    const UniqueFd items = OpenExistingTemporaryItemsFolder(); // none made when there is none
    if (!items.Valid())
        return;
    (void)CompleteInterruptedUpdatesIn(items.Get());
    RemoveStaleTemporariesAt(items.Get());
    media::RemoveAbandonedTemporaryFiles(items.Get());
}

} // namespace

bool StartMediaEngine(int16_t hostApiVersion) {
    corefoundation::RunLoop::Main().SetClock(audio::DeviceClock());
    sound::GetMediaPool();
    if (hostApiVersion <= kLastApiVersionWithWorkarounds) {
        SetOptionFlagA(1, true);
        SetOptionFlagB(1, true);
    }
    // Without a recorder now, the recording functions make one when they first need it.
    (void)recording::StartRecordingEngine();
    TidyTemporaryItems();
    return true;
}

void StopMediaEngine() {
    sound::GetMediaPool().StopAll();
    recording::StopRecordingEngine();
}

} // namespace vell
