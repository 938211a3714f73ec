#include "agentlink/controller.h"

#include "agentlink/build_identity.h"
#include "agentlink/check_in.h"
#include "agentlink/launch_agent.h"
#include "agentlink/messages/agentcall_messages.h"
#include "agentlink/messages/hostapi_messages.h"
#include "agentlink/messages/object_table.h"
#include "core/log/log.h"
#include "core/shared/globals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vell::agentlink {
namespace {

constexpr int kRequiredPageSeals = F_SEAL_SHRINK | F_SEAL_GROW;

std::mutex gControllerMutex;
std::shared_ptr<RPCController> gController;

// The peer of a socket as the kernel recorded it when the socket was made.
bool SocketPeer(int fd, ucred& peer) {
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
}

bool IsSequencedPacketSocket(int fd) {
    int type = 0;
    int domain = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
        return false;
    size = sizeof domain;
    return ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX &&
           type == SOCK_SEQPACKET;
}

// Under the leak checker an agent that was asked to quit reports what it leaked as it ends, and ends
// with a failing status: the plug-in then ends its own process after that report, so that the test or the
// calculation script that started the agent fails with it.
void FailOnAgentLeakReport([[maybe_unused]] const AgentProcess& agent) {
#if defined(__SANITIZE_ADDRESS__)
    if (agent.reaped && agent.exitStatus > 0) {
        std::fprintf(stderr,
                     "The agent ended with status %d after it was asked to quit (its report is above).\n",
                     agent.exitStatus);
        std::abort();
    }
#endif
}

} // namespace

RPCController::RPCController(int32_t serverType, Demux demux, std::string bundleFolder)
    : serverType_(serverType), demux_(demux), bundleFolder_(std::move(bundleFolder)) {}

RPCController::~RPCController() {
    DestroySharedMemory();
}

// ---- start and stop ----

Status RPCController::Start() {
    // Other processes of the same user may not trace this one, nor take the link's descriptors or the
    // shared page from it.
    ::prctl(PR_SET_DUMPABLE, 0);
    if (serverType_ == kServerTypePlugin && !InstallAndLoadLaunchdPlist(bundleFolder_))
        return err::kRpcServerUnavailable;
    if (!CheckInInit().ok())
        return err::kLinkNotReady;
    VELL_RETURN_IF_ERROR(CreateOrConnectSharedMemory());
    if (Status status = StartServer(); !status.ok())
        return status.code() == err::kLinkNoPeerPort ? Status(err::kRpcServerUnavailable) : status;
    if (Status status = StartClient(); !status.ok())
        return status.code() == err::kLinkNoPeerPort ? Status(err::kRpcServerUnavailable) : status;
    return Status::Ok();
}

void RPCController::Stop() {
    if (serverType_ == kServerTypePlugin) {
        std::lock_guard lock(agentMutex_);
        std::shared_ptr<LinkChannel> channel = ClientPort();
        int32_t result = 0;
        Status status = channel ? CallAgentQuit(*channel, result) : Status(err::kSendInvalidDest);
        // The agent's last messages (its shutdown) are still served while it ends.
        if (!status.ok() || !WaitForEnd(agent_, kAgentQuitLimitMs))
            TerminateDaemon();
        else
            FailOnAgentLeakReport(agent_);
        ResetHandedOutObjects();
    }
    if (client_)
        client_->Stop();
    if (server_)
        server_->Stop();
    client_.reset();
    server_.reset();
    DestroySharedMemory();
}

Status RPCController::CheckInInit() {
    if (serverType_ == kServerTypePlugin) {
        // The "service" is the agent's program as the installed launch-agent list names it.
        std::optional<std::vector<std::string>> program = ReadAgentProgramArguments();
        if (!program)
            return err::kLinkNotReady;
        // Another install or build tree of the plug-in may have rewritten the list since this one
        // installed it: this plug-in starts its own bundle's agent all the same.
        if (!IsBundleAgent(program->front(), bundleFolder_))
            program = std::vector<std::string>{BundleAgentPath(bundleFolder_)};
        agentProgram_ = std::move(*program);
        return 0;
    }
    // The agent: its service port is the socket its plug-in handed it, and nothing else.
    if (::fcntl(kAgentServiceFd, F_GETFD) < 0 || !IsSequencedPacketSocket(kAgentServiceFd))
        return err::kLinkNotReady;
    ucred peer{};
    pid_t parent = ::getppid();
    if (!SocketPeer(kAgentServiceFd, peer) || peer.pid != parent || peer.uid != ::getuid())
        return err::kLinkNotReady;
    portToxwellInit_.Reset(::fcntl(kAgentServiceFd, F_DUPFD_CLOEXEC, 0));
    ::close(kAgentServiceFd);
    plugin_ = {parent, ::getuid()};
    pluginPidfd_ = std::make_shared<UniqueFd>(OpenPidfd(parent));
    if (!portToxwellInit_.Valid() || !RequestCredentials(portToxwellInit_.Get()) || !pluginPidfd_->Valid() ||
        ::getppid() != parent)
        return err::kLinkNotReady;
    std::vector<UniqueFd> ports;
    if (!ReceivePorts(portToxwellInit_.Get(), plugin_, pluginPidfd_->Get(), 1, ports).ok() || ports.empty())
        return err::kLinkNotReady;
    portVellarionInit_ = std::move(ports[0]);
    return 0;
}

// ---- the shared page ----

Status RPCController::CreateOrConnectSharedMemory() {
    if (serverType_ == kServerTypePlugin) {
        sharedMemory_.Reset(static_cast<int>(
            ::syscall(SYS_memfd_create, "vellarion-globals", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
        if (!sharedMemory_.Valid() || ::ftruncate(sharedMemory_.Get(), kSharedPageSize) != 0 ||
            ::fcntl(sharedMemory_.Get(), F_ADD_SEALS, kRequiredPageSeals | F_SEAL_SEAL) != 0) {
            sharedMemory_.Reset();
            return err::kLinkNoMemory;
        }
    } else {
        std::vector<UniqueFd> ports;
        if (!ReceivePorts(portToxwellInit_.Get(), plugin_, pluginPidfd_->Get(), 1, ports).ok() ||
            ports.empty())
            return err::kLinkNotReady;
        struct stat st {};
        int seals = ::fcntl(ports[0].Get(), F_GET_SEALS);
        if (seals < 0 || (seals & kRequiredPageSeals) != kRequiredPageSeals ||
            ::fstat(ports[0].Get(), &st) != 0 || st.st_size != static_cast<off_t>(kSharedPageSize))
            return err::kLinkNotReady;
        sharedMemory_ = std::move(ports[0]);
    }
    void* page = ::mmap(nullptr, kSharedPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, sharedMemory_.Get(), 0);
    if (page == MAP_FAILED) {
        sharedMemory_.Reset();
        return serverType_ == kServerTypePlugin ? err::kLinkNoMemory : err::kLinkNotReady;
    }
    // The agent's mapping is not inherited by processes it may start.
    ::madvise(page, kSharedPageSize, MADV_DONTFORK);
    page_ = page;
    auto* globals = static_cast<VELLARIONGLOBALS*>(page);
    if (serverType_ == kServerTypePlugin)
        InitSharedGlobals(globals);
    SetSharedGlobals(globals);
    return 0;
}

void RPCController::DestroySharedMemory() {
    if (page_ == nullptr)
        return;
    auto* globals = static_cast<VELLARIONGLOBALS*>(page_);
    if (serverType_ == kServerTypePlugin)
        ResetSharedGlobals(globals);
    if (SharedGlobals() == globals)
        SetSharedGlobals(nullptr);
    ::munmap(page_, kSharedPageSize);
    page_ = nullptr;
    sharedMemory_.Reset();
}

// ---- the endpoints ----

Status RPCController::StartServer() {
    bool agent = serverType_ == kServerTypeAgent;
    server_ = std::make_shared<RPCServer>(agent ? kAgentServiceName : kHostApiServiceName, demux_);
    if (Status status = server_->Start(); !status.ok()) {
        server_.reset();
        return status;
    }
    if (server_->State() != RPCBase::kStateServing)
        return err::kNotSupported;
    if (!agent)
        return 0;
    // The agent hands its server's send right to the plug-in's init port ('ini2').
    int door = server_->SendRightFor(plugin_);
    if (door < 0)
        return err::kLinkNoResources;
    return SendPortMessage(kCheckInServerPort, door, portVellarionInit_.Get());
}

Status RPCController::StartClient() {
    bool agent = serverType_ == kServerTypeAgent;
    client_ = std::make_shared<RPCClient>(agent ? kHostApiServiceName : kAgentServiceName,
                                          [this](const PeerIdentity& peer) { OnPeerDied(peer); });
    if (Status status = client_->Start(); !status.ok()) {
        client_.reset();
        return status;
    }
    if (!agent)
        return 0; // connected by the check-in
    // The agent takes the plug-in's server port ('ini2') and answers with its process id.
    std::vector<UniqueFd> ports;
    if (!ReceivePorts(portToxwellInit_.Get(), plugin_, pluginPidfd_->Get(), 1, ports).ok() || ports.empty())
        return err::kLinkNoPeerPort;
    VELL_RETURN_IF_ERROR(client_->ConnectOnPort(std::move(ports[0]), plugin_, pluginPidfd_, false));
    daemonStartedUp_ = true;
    return SendTextMessage(ProcessIdText(::getpid()), portVellarionInit_.Get());
}

std::shared_ptr<LinkChannel> RPCController::ClientPort() const {
    return client_ ? client_->Channel() : nullptr;
}

int RPCController::ServerPort() const {
    return server_ ? server_->MachPort() : -1;
}

// ---- the agent's life cycle (plug-in role) ----

pid_t RPCController::AgentPid() const {
    std::lock_guard lock(peerMutex_);
    return agentIdentity_.pid;
}

Status RPCController::CheckLaunchAgent() {
    if (serverType_ != kServerTypePlugin)
        return err::kComFail;
    std::lock_guard lock(agentMutex_); // one start at a time, whichever thread forwards
    std::shared_ptr<LinkChannel> channel = ClientPort();
    if (channel && !channel->PeerDied())
        return 0;
    TerminateDaemon();
    daemonStartedUp_ = false;
    pid_t reported = 0;
    if (!CheckLaunchAgentCheckIn(reported).ok()) {
        TerminateDaemon();
        return err::kComFail;
    }
    if (reported != agent_.pid || !agent_.Running() || !WaitForAgent().ok()) {
        TerminateDaemon();
        return err::kComFail;
    }
    return 0;
}

Status RPCController::CheckLaunchAgentCheckIn(pid_t& reportedPid) {
    AgentProcess started;
    if (int error = SpawnAgent(agentProgram_, started); error != 0) {
        LogPrintf(3, "Vellarion: the agent could not be started (errno %d).", error);
        return err::kComFail;
    }
    agent_ = std::move(started);
    PeerIdentity peer = agent_.Identity();
    {
        std::lock_guard lock(peerMutex_);
        agentIdentity_ = peer;
        agentPidfd_ = agent_.pidfd;
    }
    int service = agent_.servicePort.Get();
    int pidfd = agent_.pidfd->Get();

    SocketPair init = MakeSocketPair();
    if (!init.first.Valid())
        return err::kLinkNoResources;
    VELL_RETURN_IF_ERROR(SendPortMessage(kCheckInInitPort, init.second.Get(), service));
    init.second.Reset();
    VELL_RETURN_IF_ERROR(SendPortMessage(kCheckInSharedPage, sharedMemory_.Get(), service));
    std::vector<UniqueFd> ports;
    VELL_RETURN_IF_ERROR(ReceivePorts(init.first.Get(), peer, pidfd, 1, ports));
    if (ports.empty())
        return err::kLinkNoPeerPort;
    int door = server_ ? server_->SendRightFor(peer) : -1;
    if (door < 0)
        return err::kLinkNoResources;
    VELL_RETURN_IF_ERROR(SendPortMessage(kCheckInServerPort, door, service));
    std::vector<std::string> texts;
    VELL_RETURN_IF_ERROR(ReceiveTextMessage(init.first.Get(), peer, pidfd, texts));
    std::optional<CheckedInAgent> checkedIn = ReadProcessIdText(texts);
    if (!checkedIn)
        return err::kReceiveInvalidData;
    // An agent of another build speaks another build's link and runs other bodies: it is refused (and
    // ended by the caller).
    if (checkedIn->buildIdentity != BuildIdentity()) {
        LogPrintf(3, "Vellarion: the agent %s is of another build than the plug-in; it is not used.",
                  agentProgram_.front().c_str());
        return err::kComFail;
    }
    reportedPid = checkedIn->processId;
    VELL_RETURN_IF_ERROR(client_->ConnectOnPort(std::move(ports[0]), peer, agent_.pidfd, true));
    daemonStartedUp_ = true;
    return Status::Ok();
}

Status RPCController::WaitForAgent() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAgentStartLimitMs);
    for (;;) {
        if (daemonStartedUp_)
            return 0;
        if (!agent_.Running())
            return err::kLinkAgentEnded;
        if (std::chrono::steady_clock::now() >= deadline)
            return err::kLinkTimedOut;
        pollfd p{agent_.pidfd->Get(), POLLIN, 0};
        ::poll(&p, 1, 1000);
    }
}

void RPCController::TerminateDaemon() {
    if (agent_.pid <= 0)
        return;
    TerminateAgent(agent_);
    if (client_)
        client_->ServerDied(agent_.Identity());
    daemonStartedUp_ = false;
    ResetHandedOutObjects(); // the tokens of the instance that ended name nothing
}

void RPCController::OnPeerDied(const PeerIdentity& peer) {
    if (serverType_ != kServerTypePlugin)
        return;
    daemonStartedUp_ = false;
    ResetHandedOutObjects();
    // Reap the agent now unless a start or stop holds it (which reaps it then).
    std::unique_lock lock(agentMutex_, std::try_to_lock);
    if (lock.owns_lock() && agent_.pid == peer.pid)
        ReapIfEnded(agent_);
}

void RPCController::ConnectCheckedInAgent(UniqueFd agentServerPort, int32_t processId) {
    PeerIdentity peer;
    std::shared_ptr<UniqueFd> pidfd;
    {
        std::lock_guard lock(peerMutex_);
        peer = agentIdentity_;
        pidfd = agentPidfd_;
    }
    ucred owner{};
    if (peer.pid <= 0 || processId != peer.pid || !SocketPeer(agentServerPort.Get(), owner) ||
        owner.pid != peer.pid || owner.uid != peer.uid || !client_)
        return; // not the port of the agent this plug-in started: ignored
    // A port that cannot be connected leaves the client as it was.
    (void)client_->ConnectOnPort(std::move(agentServerPort), peer, pidfd, true);
}

// ---- the agent's check-in (agent role) ----

int RPCController::PluginPidfd() const {
    return pluginPidfd_ && pluginPidfd_->Valid() ? pluginPidfd_->Get() : -1;
}

Status RPCController::CheckInWithPlugin() {
    std::shared_ptr<LinkChannel> channel = ClientPort();
    int door = ServerPort();
    if (!channel || door < 0)
        return err::kComFail;
    UniqueFd port(::fcntl(door, F_DUPFD_CLOEXEC, 0));
    if (!port.Valid())
        return err::kComFail;
    return HostApi_CheckIn(*channel, std::move(port), ::getpid()) == 0 ? 0 : err::kComFail;
}

// ---- the process's controller ----

Status StartRPCController(int32_t serverType, Demux demux, const std::string& bundleFolder) {
    if (demux == nullptr)
        return err::kLinkBadArgument;
    auto controller = std::make_shared<RPCController>(serverType, demux, bundleFolder);
    {
        std::lock_guard lock(gControllerMutex);
        gController = controller; // the endpoints' threads may look for it during the start
    }
    Status status = controller->Start();
    if (!status.ok()) {
        controller->Stop();
        std::lock_guard lock(gControllerMutex);
        gController.reset();
    }
    return status;
}

void StopRPCController() {
    std::shared_ptr<RPCController> controller = GetRPCController();
    if (!controller)
        return;
    controller->Stop();
    std::lock_guard lock(gControllerMutex);
    if (gController == controller)
        gController.reset();
}

std::shared_ptr<RPCController> GetRPCController() {
    std::lock_guard lock(gControllerMutex);
    return gController;
}

std::shared_ptr<LinkChannel> GetRPCClientPort() {
    std::shared_ptr<RPCController> controller = GetRPCController();
    return controller ? controller->ClientPort() : nullptr;
}

int GetRPCServerPort() {
    std::shared_ptr<RPCController> controller = GetRPCController();
    return controller ? controller->ServerPort() : -1;
}

Status CheckLaunchAgent() {
    std::shared_ptr<RPCController> controller = GetRPCController();
    return controller ? controller->CheckLaunchAgent() : Status(err::kComFail);
}

Status CallAgentQuit(LinkChannel& channel, int32_t& result) {
    // The generated client on the channel, its reply awaited for a limited time.
    class TimeLimited : public IRequestChannel {
    public:
        explicit TimeLimited(LinkChannel& inner) : inner_(inner) {}
        Status Call(const Message& request, Message& reply) override {
            return inner_.CallWithin(request, reply, kAgentQuitLimitMs);
        }
        Status Send(const Message& message) override { return inner_.Send(message); }

    private:
        LinkChannel& inner_;
    } limited(channel);
    return AgentCall_Quit(limited, result, 0);
}

} // namespace vell::agentlink
