/*
 * Creates a watchdog that duplicates the controller's plug-in pidfd and opens an eventfd, then
 * polls both on a thread of its own. A readable pidfd terminates the agent application. Stop,
 * which the destructor also calls, writes the eventfd to end the thread quietly.
 */
#include "agent/host_watchdog.h"

#include "agent/agent_application.h"
#include "agentlink/controller.h"
#include "base/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace vell::agent {

std::unique_ptr<HostWatchdog> HostWatchdog::Create() {
    std::shared_ptr<agentlink::RPCController> controller = agentlink::GetRPCController();
    int plugin = controller ? controller->PluginPidfd() : -1;
    if (plugin < 0)
        return nullptr;
    std::unique_ptr<HostWatchdog> watchdog(new HostWatchdog);
    // A copy of its own: the controller's goes with the link's stop, before the watchdog's.
    watchdog->watched_.Reset(::fcntl(plugin, F_DUPFD_CLOEXEC, 0));
    watchdog->stop_.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!watchdog->watched_.Valid() || !watchdog->stop_.Valid())
        return nullptr;
    try {
        // The thread holds a raw pointer to the watchdog, so the watchdog must outlive it; the
        // destructor's Stop joins it.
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
        // A poll failure other than EINTR also ends the thread, and the agent then runs unwatched.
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
    // If the stop write fails, a join could block forever. On the watchdog's own thread, a join
    // would throw. In both cases the thread is detached instead.
    if (::write(stop_.Get(), &one, sizeof one) != sizeof one ||
        thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

} // namespace vell::agent
