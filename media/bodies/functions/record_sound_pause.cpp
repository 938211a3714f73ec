// Vell_RecordSoundPause: pauses the recording that runs, or resumes the paused one.
#include "core/shared/error_record.h"
#include "media/bodies/bodies.h"
#include "media/recording_functions/recording_functions.h"

namespace vell::bodies {

int16_t Vell_RecordSoundPause(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    KVSError& error = BeginErrorContext("Vell_RecordSoundPause");
    if (Status paused = recording::PauseRecording(); !paused)
        RecordFailure(error, paused);
    return 0;
}

} // namespace vell::bodies
