// Vell_StopSound: stops and releases every background player. Answers the last-error record as its text.
#include "media/bodies/boundary_bodies.h"
#include "media/sound/media_pool.h"

namespace vell::bodies::work {

Status Vell_StopSound() {
    sound::GetMediaPool().StopAll();
    return Status::Ok();
}

} // namespace vell::bodies::work
