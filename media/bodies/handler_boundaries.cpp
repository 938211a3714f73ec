// The handlers of the plug-in's own media functions behind the error boundary, generated from the
// registration table: the count, the standard parameters, the call of the body and the one place its
// errors are finished.
#include "core/handlers/error_boundary.h"
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "media/bodies/handler_bodies.h"

namespace vell::handlers {

#include "media/bodies/handler_boundaries.inc"

} // namespace vell::handlers
