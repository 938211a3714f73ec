// Vell_Get: the engine's settings and state by tag ("quicktime", "playstatus", "volume" ...), each row
// writing its own result.
#include "core/handlers/parameters.h"
#include "core/shared/option_flags.h"
#include "hostapi/host.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/engine_tags.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/engine_settings.h"
#include "media/sound/media_pool.h"
#include "recording/recorder.h"

namespace vell::bodies::work {
namespace {

// True only when the manager is obtained without error, is non-null and reports kRecording; a
// failure to get it reads as not recording rather than as an error.
bool IsRecording() {
    recording::RefPtr<recording::INewRecordingManager> recorder;
    return recording::GetRecordingManager(recorder.Receive()) == err::kNoError && recorder &&
           recorder->GetState() == recording::RecorderState::kRecording;
}

Status SetNumberResult(HostData* result, double value) {
    // Always Ok; the value passes through the host's fixed-point type.
    host::DataRef(result).SetAsNumber(host::FixPt::FromDouble(value));
    return Status::Ok();
}

Status SetFlagResult(HostData* result, bool on) {
    // The flag is answered as the text "1" or "0", not as a number.
    return Status(SetTextResult(result, on ? "1" : "0"));
}

Status SettingResult(const HostDataVect* parms, HostData* result, sound::PoolSetting setting) {
    // The player number is the parameter at index 1; its failure is answered as it is, before the
    // pool is read.
    Result<uint64_t> player = PlayerNumberParameter(parms, 1);
    if (!player)
        return player.status();
    // The pool's raw setting is converted by SettingForDisplay before it becomes the number.
    return SetNumberResult(result,
                           sound::SettingForDisplay(sound::GetMediaPool().GetSetting(*player, setting)));
}

} // namespace

Status Vell_Get(AnyResult answer, const std::string& tag, const HostDataVect* parms) {
    HostData* result = answer.get();
    const std::optional<sound::EngineTag> row = sound::FindGetTag(tag);
    // A tag FindGetTag does not know fails here, before any row is read.
    if (!row)
        return Status(err::kParamError, "Invalid tag.");
    switch (*row) {
    case sound::EngineTag::kRecording:
        return SetFlagResult(result, IsRecording());
    case sound::EngineTag::kFrameworkVersion:
        return Status(SetTextResult(result, sound::FrameworkVersionText()));
    case sound::EngineTag::kReferenceMovieWorkaround:
        // The reference-movie row reads option flag B and the remote-media row reads flag A, the
        // same flags that steer Vell_InsertQuickTime.
        return SetFlagResult(result, GetOptionFlagB());
    case sound::EngineTag::kRemoteMediaWorkaround:
        return SetFlagResult(result, GetOptionFlagA());
    case sound::EngineTag::kPlayStatus: {
        // Play status, like the setting rows, needs a player number at index 1.
        Result<uint64_t> player = PlayerNumberParameter(parms, 1);
        if (!player)
            return player.status();
        return SetFlagResult(result, sound::GetMediaPool().IsPlaying(*player));
    }
    case sound::EngineTag::kVolume:
        return SettingResult(parms, result, sound::PoolSetting::kVolume);
    case sound::EngineTag::kTempo:
        return SettingResult(parms, result, sound::PoolSetting::kRate);
    case sound::EngineTag::kBalance:
        return SettingResult(parms, result, sound::PoolSetting::kBalance);
    case sound::EngineTag::kLogLevel:
        // kLogLevel is a known tag but leaves the switch, so it answers the same "Invalid tag." as
        // an unknown one.
        break;
    }
    return Status(err::kParamError, "Invalid tag.");
}

} // namespace vell::bodies::work
