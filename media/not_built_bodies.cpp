// The bodies whose rows in agentlink/agent_calls.txt are marked "-": each records "Feature is not
// implemented yet." under its function's name.
#include "core/error_record.h"
#include "media/bodies.h"

namespace vell::bodies {

#include "media/not_built_bodies.inc"

} // namespace vell::bodies
