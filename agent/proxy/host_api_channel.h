// The agent's channel to the plug-in's server endpoint, on which every host-API proxy sends. Defined by
// the agent application: a channel that answers a status instead of a reply while the agent has no
// connection.
#pragma once

#include "agentlink/link_message.h"

namespace vell::agentlink {

IRequestChannel& HostApiChannel();

} // namespace vell::agentlink
