// The registration lists of this build (plugin/registration_table.inc): a function that runs in the agent
// is registered with the forwarding handler of its message, or, in the plug-in that runs every body
// itself, with its body.
#include "core/handlers/handlers.h"
#include "media/bodies/bodies.h"
#include "plugin/agent_link/forwarding_handler.h"
#include "plugin/function_lists.h"
