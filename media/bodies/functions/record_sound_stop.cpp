// Vell_RecordSoundStop: ends the recording that runs and answers a container that refers to its file.
#include "core/handlers/parameters.h"
#include "core/shared/error_record.h"
#include "core/shared/option_flags.h"
#include "media/bodies/bodies.h"
#include "media/recording_functions/recording_functions.h"
#include "media/recording_functions/result_containers.h"

namespace vell::bodies {

int16_t Vell_RecordSoundStop(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    KVSError& error = BeginErrorContext("Vell_RecordSoundStop");
    Result<std::string> file = recording::StopRecording(GetOptionFlagB());
    if (!file) {
        RecordFailure(error, file.status());
    } else if (Status set = recording::SetResultMovieReference(result, *file); !set) {
        error.AssignCode(set.code());
        error.AppendMessage("Failed to set result.");
    }
    if (error.GetCode() != 0)
        ClearContainerResult(result);
    return 0;
}

} // namespace vell::bodies
