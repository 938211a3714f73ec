// Vell_Set: changes the engine's settings by tag: the two workarounds, the default volume, tempo and
// balance of playback (and of every player in the pool), and the log level.
#include "core/handlers/parameters.h"
#include "core/log/log.h"
#include "core/shared/globals.h"
#include "core/shared/option_flags.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/engine_tags.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/engine_settings.h"
#include "media/sound/media_pool.h"
#include "media/sound/player.h"

#include <cmath>
#include <string>

namespace vell::bodies::work {
namespace {

constexpr long kHighestLogLevel = 7;

// A workaround switch: the value given (a boolean), or 1 without one; the answer is its text.
Status SetWorkaround(const HostDataVect* parms, HostData* result, uint16_t (*set)(uint16_t, bool)) {
    uint16_t value = 1;
    if (ParameterCount(parms) >= 2) {
        Result<bool> given = GetBooleanParameter(parms, 1);
        if (!given)
            return given.status();
        value = *given ? 1 : 0;
    }
    set(value, false);
    return Status(SetTextResult(result, std::to_string(value)));
}

Status ApplySetting(const HostDataVect* parms, sound::PoolSetting setting) {
    if (ParameterCount(parms) < 2)
        return Status(err::kParamError);
    Result<uint64_t> player = PlayerNumberParameter(parms, 2);
    if (!player)
        return player.status();
    if (setting == sound::PoolSetting::kRate) {
        // At a tempo of 0 or below a sound never reaches its end, and below the slowest one the player
        // would feed its resampler less than one frame a second; the tempo stays as it was.
        Result<double> tempo = GetDoubleParameter(parms, 1);
        if (!tempo)
            return tempo.status();
        if (!(std::isfinite(*tempo) && *tempo > 0))
            return Status(err::kParamError, "The tempo must be a positive number.");
        if (*tempo < sound::kSlowestRate)
            return Status(err::kParamError, "The tempo must be at least 1/44100 (about 0.0000227).");
    }
    Result<float> value = GetFloatParameter(parms, 1);
    if (!value)
        return value.status();
    return sound::GetMediaPool().ApplySetting(*player, *value, setting);
}

// The log level 0 to 7: the log's mask and the globals record's level; "1", or "0" (and nothing
// changed) for a missing or out-of-range level.
Status SetLogLevel(const HostDataVect* parms, HostData* result) {
    Result<long> level =
        ParameterCount(parms) >= 2 ? GetIntegerParameter(parms, 1) : Result<long>(Status(err::kParamError));
    if (!level || *level < 0 || *level > kHighestLogLevel)
        return Status(SetTextResult(result, "0"));
    LogSetMask(LogMaskForLevel(static_cast<int32_t>(*level)));
    if (VELLARIONGLOBALS* globals = SharedGlobals())
        globals->logLevel = static_cast<int32_t>(*level);
    return Status(SetTextResult(result, "1"));
}

} // namespace

Status Vell_Set(AnyResult answer, const std::string& tag, const HostDataVect* parms) {
    HostData* result = answer.get();
    const std::optional<sound::EngineTag> row = sound::FindSetTag(tag);
    if (!row)
        return Status(err::kParamError, "Invalid tag.");
    switch (*row) {
    case sound::EngineTag::kReferenceMovieWorkaround:
        return SetWorkaround(parms, result, &SetOptionFlagB);
    case sound::EngineTag::kRemoteMediaWorkaround:
        return SetWorkaround(parms, result, &SetOptionFlagA);
    case sound::EngineTag::kVolume:
        return ApplySetting(parms, sound::PoolSetting::kVolume);
    case sound::EngineTag::kTempo:
        return ApplySetting(parms, sound::PoolSetting::kRate);
    case sound::EngineTag::kBalance:
        return ApplySetting(parms, sound::PoolSetting::kBalance);
    case sound::EngineTag::kLogLevel:
        return SetLogLevel(parms, result);
    default:
        return Status(err::kParamError, "Invalid tag.");
    }
}

} // namespace vell::bodies::work
