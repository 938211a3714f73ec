// The wrappers of the bodies behind the error boundary, generated from the registration table: the
// count, the standard parameters, the call of the body and the one place its errors are finished.
#include "core/handlers/error_boundary.h"
#include "core/handlers/parameters.h"
#include "files/handler_support.h"
#include "media/bodies/bodies.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/bodies/functions/sound_parameter.h"

namespace vell::bodies {

#include "media/bodies/boundaries.inc"

} // namespace vell::bodies
