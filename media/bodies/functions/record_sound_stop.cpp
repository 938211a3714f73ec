// Vell_RecordSoundStop: ends the recording that runs and answers a container that refers to its file.
#include "core/handlers/parameters.h"
#include "core/shared/option_flags.h"
#include "media/bodies/boundary_bodies.h"
#include "media/recording_functions/recording_functions.h"
#include "media/recording_functions/result_containers.h"

namespace vell::bodies::work {

Status Vell_RecordSoundStop(ContainerResult result) {
    Result<std::string> file = recording::functions::StopRecording(GetOptionFlagB());
    if (!file)
        return file.status();
    if (Status set = recording::functions::SetResultMovieReference(result.get(), *file); !set)
        return AfterCodeText(Status(set.code(), "Failed to set result."));
    return Status::Ok();
}

} // namespace vell::bodies::work
