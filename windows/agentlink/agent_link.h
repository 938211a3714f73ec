// The plug-in's side of the Windows agent link: what Init prepares (the client binding to the agent's
// endpoint, the plug-in's own HostCallInterface server, the shared globals section), the forwarder that
// every forwarded external function goes through and that starts the agent when a call finds none, and
// the stop at Shutdown. Everything is named after the host's process id: the agent serves
// "drossel.<pid>", the plug-in "vellarion.<pid>", and the section is "Local\vellarion.<pid>".
#pragma once

#include "base/status.h"
#include "hostapi/types.h"
#include "windows/agentlink/host_call_service.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace vell::winlink {

inline constexpr size_t kSharedPageSize = 4096;
inline constexpr size_t kReadyEventNameBytes = 128;

struct AgentLinkSettings {
    // The module whose resource RT_DAEMON, id 1, is the agent program (the plug-in's own).
    HMODULE module = nullptr;
    // The company name of the agent program's version resource (the setting AgentCompanyName).
    std::wstring companyName;
    // How long a started agent may take to signal its ready event, and the stop may take at Shutdown.
    std::chrono::milliseconds startLimit{300000};
    std::chrono::milliseconds stopLimit{10000};
};

// Init: makes the binding, starts the HostCallInterface server and creates the shared section (only a
// new one: Init fails when the section exists) with its globals record initialised, or fails with the
// failure's status; the agent is not started. The host is what the link's own operations reach (its version
// and call-backs).
Status ConnectAgent(const AgentLinkSettings& settings, const LinkHost& host);

// Shutdown: asks the agent to quit, ends an agent that this plug-in started (within the stop limit),
// stops the server and releases the section and the binding. Nothing is left running.
void DisconnectAgent();

// Forwards one external function's call to the agent through procedure 1 to 66 of AgentCallInterface.
// A call that finds no agent starts one and is sent once more on a fresh binding. Fails with the code that
// the handler records: -600 when the agent could not be started, or the whole RPC status of the failed
// call (1722 when the retry found no agent, 1723 when the agent did not respond, and so on).
Status ForwardToAgent(int procedure, int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                      HostData* result);

// The shared page, null while the link is not prepared. Its globals record is the process's record
// (SharedGlobals) while the link is prepared.
uint8_t* SharedGlobalsPage();

// The process id of the agent that the plug-in admits (0: none).
uint32_t AgentProcessId();

} // namespace vell::winlink
