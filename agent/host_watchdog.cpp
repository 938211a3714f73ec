#include "agent/host_watchdog.h"

#include "agent/agent_application.h"
#include "agentlink/transport.h"
#include "base/io.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace vell::agent {

std::unique_ptr<HostWatchdog> HostWatchdog::Create() {
    std::unique_ptr<HostWatchdog> watchdog(new HostWatchdog);
    pid_t parent = ::getppid();
    watchdog->watched_ = link::OpenPidfd(parent);
    watchdog->stop_.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!watchdog->watched_.Valid() || !watchdog->stop_.Valid())
        return nullptr;
    if (::getppid() != parent) // the plug-in ended before it could be watched
        TerminateAgentApplication();
    try {
        watchdog->thread_ = std::thread([w = watchdog.get()] { w->ThreadProc(); });
    } catch (...) {
        return nullptr;
    }
    return watchdog;
}

HostWatchdog::~HostWatchdog() {
    Stop();
}

void HostWatchdog::ThreadProc() {
    pollfd fds[2] = {{watched_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    for (;;) {
        int n = RetryOnEintr([&] { return ::poll(fds, 2, -1); });
        if (n < 0 || fds[1].revents != 0)
            return;
        if (fds[0].revents != 0) {
            TerminateAgentApplication();
            return;
        }
    }
}

void HostWatchdog::Stop() {
    if (!thread_.joinable())
        return;
    uint64_t one = 1;
    if (::write(stop_.Get(), &one, sizeof one) != sizeof one ||
        thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

} // namespace vell::agent
