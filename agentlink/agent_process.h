// The agent process as the plug-in starts, watches and ends it: spawned without a shell from the
// launch-agent property list's program and arguments, in a process group of its own, handed one end of a
// private socket pair as its descriptor 3 (its service port) and no other descriptor but the standard
// streams, watched through a pidfd, and reaped. Ending the agent ends its whole process group.
#pragma once

#include "agentlink/transport.h"
#include "base/unique_fd.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vell::agentlink {

// The descriptor on which an agent finds its service port.
inline constexpr int kAgentServiceFd = 3;

struct AgentProcess {
    pid_t pid = 0;
    std::shared_ptr<UniqueFd> pidfd;
    UniqueFd servicePort; // the plug-in's end of the private socket pair
    bool reaped = false;
    int exitStatus = -1; // once reaped: the status it exited with (-1 when killed by a signal)

    PeerIdentity Identity() const;
    bool Running() const;
};

// Starts the program with the arguments (the first naming the program). Answers 0 or an errno value.
int SpawnAgent(const std::vector<std::string>& arguments, AgentProcess& agent);

// Reaps the process when it has ended, ending what remains of its process group first; answers whether
// it has ended (and is reaped).
bool ReapIfEnded(AgentProcess& agent);
// Waits at most `limitMs` for the process to end, then reaps it; answers whether it ended.
bool WaitForEnd(AgentProcess& agent, int limitMs);
// Asks the process and its group to terminate, waits up to 5 seconds, then forces them and waits up to 5
// more; reaps it.
void TerminateAgent(AgentProcess& agent);

} // namespace vell::agentlink
