// Vell_GetSoundInfo: a text report of a sound: its importer's format, and every sound track with its media
// and sample descriptions. An empty text on failure.
#include "core/error_record.h"
#include "core/parameters.h"
#include "media/bodies.h"
#include "media/functions/sound_parameter.h"
#include "media/functions/sound_results.h"
#include "media/sound/sound_info.h"

#include <string>

namespace vell::bodies {
namespace {

// The report; a failure's record holds its code and the sentence appended to its message.
Result<std::string> Report(const HostDataVect* parms, KVSError& record) {
    if (ParameterCount(parms) != 1) {
        record.AssignCode(err::kParamError).AppendMessage("This function requires exactly 1 parameter.");
        return Status(err::kParamError);
    }
    sound::MovieHolder sound;
    if (Status loaded = GetParameterAsMovie(parms, 0, sound, true); !loaded) {
        record.AssignCode(loaded.code()).AppendMessage("Could not get parameter #1 as sound.");
        return loaded;
    }
    if (sound.Empty()) {
        record.AssignCode(err::kParamError).SetMessage("The container in argument #1 seems to be empty.");
        return Status(err::kParamError);
    }
    Result<std::string> report = sound::SoundInfoReport(sound.movie());
    if (!report)
        record.AssignCode(report.code()).AppendMessage("Failed to get information for this file.");
    return report;
}

} // namespace

int16_t Vell_GetSoundInfo(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    KVSError& record = BeginErrorContext("Vell_GetSoundInfo");
    Result<std::string> report = Report(parms, record);
    SetTextResult(result, report ? *report : std::string());
    return 0;
}

} // namespace vell::bodies
