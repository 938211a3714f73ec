// The bodies whose messages in core/functions.txt are marked "-": each records "Feature is not
// implemented yet." under its function's name.
#include "core/shared/error_record.h"
#include "media/bodies/bodies.h"

namespace vell::bodies {

#include "media/bodies/not_built_bodies.inc"

} // namespace vell::bodies
