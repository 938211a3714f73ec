// Vell_RecordSoundPause: pauses the recording that runs, or resumes the paused one.
#include "media/bodies/boundary_bodies.h"
#include "media/recording_functions/recording_functions.h"

namespace vell::bodies::work {

Status Vell_RecordSoundPause(AnyResult) {
    return recording::functions::PauseRecording();
}

} // namespace vell::bodies::work
