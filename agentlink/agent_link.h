// The plug-in's side of the link to the agent process that runs the media bodies: started at Init,
// stopped at Shutdown. It owns the page that holds the globals record.
#pragma once

namespace vell {

// Prepares the link and the shared page with the globals record; false when that fails.
bool StartAgentLink();
// Tells the agent to quit and releases the shared page.
void StopAgentLink();

} // namespace vell
