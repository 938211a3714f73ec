// The amplification that Vell_Amplify and Vell_Normalize share.
#pragma once

#include "base/status.h"
#include "core/handlers/error_boundary.h"
#include "media/sound/movie_holder.h"

namespace vell::bodies {

// The sound's samples multiplied by the factor under the ceiling (exactly -1 for both normalises), as a
// new movie file referred to by the result.
Status AmplifyIntoResult(ContainerResult result, sound::MovieHolder& sound, double factor, double ceiling);

} // namespace vell::bodies
