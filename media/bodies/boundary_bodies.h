// The bodies proper of the functions behind the generated error boundary (the records of
// core/functions.txt with a boundary), vell::bodies::work::<function>: each is handed the parameters its
// wrapper read (boundaries.cpp) and, where it answers a container, the result to fill, and answers a
// Status or its answer. The wrapper finishes that as the function reports its errors.
#pragma once

#include "core/handlers/error_boundary.h"
#include "core/handlers/parameters.h"
#include "hostapi/host.h"
#include "hostapi/types.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/sound/movie_holder.h"

#include <optional>
#include <string>

namespace vell::bodies::work {

#include "media/bodies/boundary_declarations.inc"

} // namespace vell::bodies::work
