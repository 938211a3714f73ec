// The bodies proper of the plug-in's own handlers that vellmedia holds behind the generated error boundary
// (the records of core/functions.txt with a boundary and "handler in | media"), vell::handlers::work::
// <function>: each is handed the parameters its handler read (handler_boundaries.cpp) and answers a
// Status, which the handler finishes as the function reports its errors.
#pragma once

#include "core/handlers/error_boundary.h"
#include "hostapi/types.h"

#include <optional>
#include <string>

namespace vell::handlers::work {

#include "media/bodies/handler_work_declarations.inc"

} // namespace vell::handlers::work
