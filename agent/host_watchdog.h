// The agent's watchdog: a thread that watches the plug-in's process and asks the application to terminate
// when it ends. It watches the pidfd of the plug-in the agent checked in with, opened before the first
// message of the check-in was taken, so a plug-in that dies at any moment of the agent's start is seen.
// The watchdog is the agent's only notice of the plug-in's death.
#pragma once

#include "base/unique_fd.h"

#include <memory>
#include <thread>

namespace vell::agent {

class HostWatchdog {
public:
    // A started watchdog of the plug-in the link's controller checked in with; null without a
    // checked-in controller or when its thread or descriptors cannot be made (the agent then runs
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

    UniqueFd watched_; // the plug-in's pidfd (the watchdog's own copy)
    UniqueFd stop_;
    std::thread thread_;
};

} // namespace vell::agent
