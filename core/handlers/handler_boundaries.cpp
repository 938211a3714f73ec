// The core's handlers behind the error boundary, generated from the registration table: the count, the
// standard parameters, the call of the body and the one place its errors are finished.
#include "core/handlers/error_boundary.h"
#include "core/handlers/handler_bodies.h"
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"

namespace vell::handlers {

#include "core/handler_boundaries.inc"

} // namespace vell::handlers
