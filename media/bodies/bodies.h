// The bodies of the functions that run in the agent (and in the plug-in that runs every body itself): one
// per message of core/functions.txt whose body is not the plug-in's own handler, named after its
// function (vell::bodies::Vell_ConvertImage). A body has the signature of a handler and reports its
// failures as its function does. Each lives in a file of its own under media/; the bodies not built yet
// record "Feature is not implemented yet." (not_built_bodies.cpp).
#pragma once

#include "hostapi/types.h"

#include <cstdint>

namespace vell::bodies {

#include "media/bodies/body_declarations.inc"

} // namespace vell::bodies
