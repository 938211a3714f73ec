// The link controller: one per process, owning the two endpoints, the check-in ports and the 4096-byte
// shared page that holds the globals record. In the plug-in (server type 0) it also starts, watches and
// ends the agent; in the agent (server type 1) it checks in with the plug-in that started it.
#pragma once

#include "agentlink/agent_process.h"
#include "agentlink/endpoints.h"
#include "agentlink/link_channel.h"
#include "agentlink/link_message.h"
#include "base/status.h"
#include "base/unique_fd.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vell {
struct VELLARIONGLOBALS;
}

namespace vell::agentlink {

inline constexpr int32_t kServerTypePlugin = 0;
inline constexpr int32_t kServerTypeAgent = 1;

inline constexpr size_t kSharedPageSize = 4096;
// How long the plug-in waits for a checked-in agent to count as started.
inline constexpr int kAgentStartLimitMs = 300 * 1000;
// How long the plug-in waits for an agent that was told to quit before it terminates it.
inline constexpr int kAgentQuitLimitMs = 5000;

class RPCController {
public:
    // `demux` serves the requests of the process's server endpoint; `bundleFolder` is the plug-in's
    // bundle (plug-in role).
    RPCController(int32_t serverType, Demux demux, std::string bundleFolder);
    ~RPCController();
    RPCController(const RPCController&) = delete;
    RPCController& operator=(const RPCController&) = delete;

    // Makes the process non-dumpable, installs the launch-agent list (1722), checks in (31), creates or
    // maps the page, starts the server and then the client endpoint. A failed endpoint fails the start
    // with its status.
    Status Start();
    // Plug-in role: tells the agent to quit (terminating it when that fails or it does not end), then
    // stops the client and the server. Both roles: releases the page.
    void Stop();

    int32_t ServerType() const { return serverType_; }
    // The send right to the peer's server; null while not connected.
    std::shared_ptr<LinkChannel> ClientPort() const;
    // This process's server endpoint's send right: in the agent the door for the plug-in, in the plug-in
    // the door for the current agent.
    int ServerPort() const;
    VELLARIONGLOBALS* SharedGlobalsPage() const { return static_cast<VELLARIONGLOBALS*>(page_); }

    // Plug-in role.
    // Starts the agent unless it is connected; fails with err::kComFail.
    Status CheckLaunchAgent();
    // The agent's last check-in: connects the client once more, to the agent's server port, when the
    // port and the process are those of the agent this controller started.
    void ConnectCheckedInAgent(UniqueFd agentServerPort, int32_t processId);
    pid_t AgentPid() const;

    // Agent role: the pidfd of the plug-in process this agent checked in with (the process that started
    // it and handed it its service port); -1 before the check-in.
    int PluginPidfd() const;

    // Agent role: the one-way HostApi_CheckIn with the agent's server port and process id; fails with
    // err::kComFail.
    Status CheckInWithPlugin();

private:
    Status CheckInInit();
    Status CreateOrConnectSharedMemory();
    void DestroySharedMemory();
    Status StartServer();
    Status StartClient();
    Status CheckLaunchAgentCheckIn(pid_t& reportedPid);
    Status WaitForAgent();
    void TerminateDaemon();
    void OnPeerDied(const PeerIdentity& peer);

    int32_t serverType_;
    Demux demux_;
    std::string bundleFolder_;
    std::shared_ptr<RPCServer> server_;
    std::shared_ptr<RPCClient> client_;
    std::atomic<bool> daemonStartedUp_{false};
    UniqueFd sharedMemory_;
    void* page_ = nullptr;

    // Plug-in role: the agent's program and arguments, and the agent process (guarded by agentMutex_;
    // its identity and pidfd are also kept under peerMutex_ for the endpoint threads).
    std::vector<std::string> agentProgram_;
    std::mutex agentMutex_;
    AgentProcess agent_;
    mutable std::mutex peerMutex_;
    PeerIdentity agentIdentity_{};
    std::shared_ptr<UniqueFd> agentPidfd_;

    // Agent role: the service port (handed over by the plug-in), the plug-in's init port and the
    // plug-in's identity.
    UniqueFd portToxwellInit_;
    UniqueFd portVellarionInit_;
    PeerIdentity plugin_{};
    std::shared_ptr<UniqueFd> pluginPidfd_;
};

// The process's controller, created and started by StartRPCController. Fails with the start's status
// (87 without a demux); a failed start leaves no controller.
Status StartRPCController(int32_t serverType, Demux demux, const std::string& bundleFolder);
// Stops and releases the process's controller; nothing without one.
void StopRPCController();
std::shared_ptr<RPCController> GetRPCController();
// The current send right to the peer's server; null while not connected (or without a controller).
std::shared_ptr<LinkChannel> GetRPCClientPort();
int GetRPCServerPort();
Status CheckLaunchAgent();

// The AgentCall_Quit request (id 14500), its reply awaited at most kAgentQuitLimitMs, and its reply
// check: answers the call's status.
Status CallAgentQuit(LinkChannel& channel, int32_t& result);

} // namespace vell::agentlink
