#include "agentlink/agent_process.h"

#include "base/io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vell::agentlink {
namespace {

constexpr int kTerminateStepMs = 5000;

// Whether the agent has not been reaped yet (by this process or, with SIGCHLD ignored, by the system):
// its pid then still names it, and its process group.
bool StillOwnsItsPid(const AgentProcess& agent) {
    siginfo_t info{};
    return agent.pid > 0 && !agent.reaped && agent.pidfd && agent.pidfd->Valid() &&
           ::waitid(P_PIDFD, static_cast<id_t>(agent.pidfd->Get()), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Signals the agent and every process of its group (the agent leads a group of its own).
void SendSignal(const AgentProcess& agent, int signal) {
    if (!agent.pidfd || !agent.pidfd->Valid())
        return;
    ::syscall(SYS_pidfd_send_signal, agent.pidfd->Get(), signal, nullptr, 0);
    if (StillOwnsItsPid(agent))
        ::kill(-agent.pid, signal);
}

} // namespace

PeerIdentity AgentProcess::Identity() const {
    return {pid, ::getuid()};
}

bool AgentProcess::Running() const {
    return pid > 0 && !reaped && pidfd && pidfd->Valid() && !PidfdExited(pidfd->Get());
}

int SpawnAgent(const std::vector<std::string>& arguments, AgentProcess& agent) {
    if (arguments.empty())
        return EINVAL;
    SocketPair pair = MakeSocketPair();
    if (!pair.first.Valid())
        return errno != 0 ? errno : EMFILE;
    // The child's end must not already be descriptor 3, or the hand-over would keep it close-on-exec.
    UniqueFd childEnd(::fcntl(pair.second.Get(), F_DUPFD_CLOEXEC, kAgentServiceFd + 1));
    if (!childEnd.Valid())
        return errno;

    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, childEnd.Get(), kAgentServiceFd);
    // The agent gets the standard streams and its service port, none of the host's other descriptors
    // (its database files, say) that are not close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, kAgentServiceFd + 1);
    // The agent starts with the default signal handling and no blocked signals, whatever the host set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A process group of its own, so that whatever it starts ends with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return error;

    agent.pid = pid;
    agent.reaped = false;
    agent.pidfd = std::make_shared<UniqueFd>(OpenPidfd(pid));
    agent.servicePort = std::move(pair.first);
    if (!agent.pidfd->Valid()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        agent.reaped = true;
        return ESRCH;
    }
    return 0;
}

bool ReapIfEnded(AgentProcess& agent) {
    if (agent.pid <= 0 || agent.reaped)
        return true;
    if (agent.pidfd && agent.pidfd->Valid() && !PidfdExited(agent.pidfd->Get()))
        return false;
    // What the agent started in its group ends with it; its pid names the group until it is reaped.
    if (StillOwnsItsPid(agent))
        ::kill(-agent.pid, SIGKILL);
    siginfo_t info{};
    int result = ::waitid(P_PIDFD, static_cast<id_t>(agent.pidfd->Get()), &info, WEXITED | WNOHANG);
    if (result == 0 && info.si_pid == 0)
        return false;    // still running
    agent.reaped = true; // reaped now, or already by someone else (ECHILD)
    if (result == 0 && info.si_code == CLD_EXITED)
        agent.exitStatus = info.si_status;
    return true;
}

bool WaitForEnd(AgentProcess& agent, int limitMs) {
    if (agent.pid <= 0 || agent.reaped)
        return true;
    pollfd p{agent.pidfd->Get(), POLLIN, 0};
    int n = RetryOnEintr([&] { return ::poll(&p, 1, limitMs); });
    return n > 0 && ReapIfEnded(agent);
}

void TerminateAgent(AgentProcess& agent) {
    if (agent.pid <= 0 || agent.reaped)
        return;
    SendSignal(agent, SIGTERM);
    if (WaitForEnd(agent, kTerminateStepMs))
        return;
    SendSignal(agent, SIGKILL);
    WaitForEnd(agent, kTerminateStepMs);
}

} // namespace vell::agentlink
