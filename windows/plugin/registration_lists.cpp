// The registration lists of the Windows plug-in (plugin/registration_table.inc, generated with the
// handlers that this tree builds): a function that runs in the agent is registered with the forwarding
// handler of its message; a plug-in function whose handler this tree does not build is registered with
// its pending body, which records "Feature is not implemented yet.".
#include "core/handlers/handlers.h"
#include "core/shared/error_record.h"
#include "windows/agentlink/forwarding_handlers.h"

// The lists, after every handler that they name.
#include "plugin/function_lists.h"
