// The bodies proper of the file functions' handlers behind the generated error boundary (the records of
// core/functions.txt with a boundary and "handler in | files"), vell::handlers::work::<function>: each is
// handed the parameters its handler read (handler_boundaries.cpp) and answers its answer or the failure,
// which the handler finishes as the function reports its errors.
#pragma once

#include "core/handlers/error_boundary.h"
#include "hostapi/host.h"
#include "hostapi/types.h"

#include <string>

namespace vell::handlers::work {

#include "files/handler_work_declarations.inc"

} // namespace vell::handlers::work
