// The agent's watchdog: a thread that watches the plug-in's process (through a pidfd of the parent that
// started the agent) and asks the application to terminate when it ends. The watchdog is the agent's only
// notice of the plug-in's death.
#pragma once

#include "base/unique_fd.h"

#include <memory>
#include <thread>

namespace vell::agent {

class HostWatchdog {
public:
    // A started watchdog; null when its thread or descriptors cannot be made (the agent then runs
    // without it).
    static std::unique_ptr<HostWatchdog> Create();
    ~HostWatchdog();
    HostWatchdog(const HostWatchdog&) = delete;
    HostWatchdog& operator=(const HostWatchdog&) = delete;

    // Ends the thread through its stop channel and joins it (not when called on the thread itself).
    void Stop();

private:
    HostWatchdog() = default;
    void ThreadProc();

    UniqueFd watched_; // the plug-in's pidfd
    UniqueFd stop_;
    std::thread thread_;
};

} // namespace vell::agent
