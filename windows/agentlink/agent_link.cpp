#include "windows/agentlink/agent_link.h"

#include "agentlink/messages/object_table.h"
#include "base/error_codes.h"
#include "core/shared/globals.h"
#include "windows/agentlink/agent_call_client.h"
#include "windows/agentlink/agent_process.h"

#include <host_call.h>
#include <sddl.h>

#include <string>
#include <thread>

namespace vell::winlink {
namespace {

constexpr unsigned kMaxQueuedCalls = 10;
constexpr int kSendAttempts = 8;

// The link's state in the plug-in (one per loaded plug-in; the forwarded calls come from the host's thread).
struct Link {
    AgentLinkSettings settings;
    std::wstring agentEndpoint;
    handle_t binding = nullptr; // to the agent's endpoint; null when it must be made afresh
    bool serving = false;       // HostCallInterface is registered
    HANDLE section = nullptr;
    uint8_t* page = nullptr;
};

Link g_link;

std::wstring HostId() {
    return std::to_wstring(GetCurrentProcessId());
}

RPC_WSTR RpcText(std::wstring& text) {
    return reinterpret_cast<RPC_WSTR>(text.data());
}

int32_t MakeBinding() {
    std::wstring protocol = L"ncalrpc";
    RPC_WSTR text = nullptr;
    RPC_STATUS status = RpcStringBindingComposeW(nullptr, RpcText(protocol), nullptr,
                                                 RpcText(g_link.agentEndpoint), nullptr, &text);
    if (status == RPC_S_OK) {
        status = RpcBindingFromStringBindingW(text, &g_link.binding);
        RpcStringFreeW(&text);
    }
    return status;
}

void FreeBinding() {
    if (g_link.binding != nullptr)
        RpcBindingFree(&g_link.binding);
    g_link.binding = nullptr;
}

int32_t StartHostCallServer() {
    std::wstring protocol = L"ncalrpc";
    std::wstring endpoint = L"vellarion." + HostId();
    RPC_STATUS status =
        RpcServerUseProtseqEpW(RpcText(protocol), kMaxQueuedCalls, RpcText(endpoint), nullptr);
    if (status != RPC_S_OK && status != RPC_S_DUPLICATE_ENDPOINT)
        return status;
    // Every routine checks its caller's process itself (host_call_service.cpp) and serves one call at a
    // time: the runtime's security callback is not relied on.
    status = RpcServerRegisterIf2(Serve_HostCallInterface_v1_0_s_ifspec, nullptr, nullptr,
                                  RPC_IF_ALLOW_CALLBACKS_WITH_NO_AUTH, RPC_C_LISTEN_MAX_CALLS_DEFAULT,
                                  static_cast<unsigned>(-1), nullptr);
    if (status != RPC_S_OK)
        return status;
    g_link.serving = true;
    status = RpcServerListen(1, RPC_C_LISTEN_MAX_CALLS_DEFAULT, TRUE);
    return status == RPC_S_ALREADY_LISTENING ? RPC_S_OK : status;
}

// Unregisters the interface once its calls have completed. The runtime's listening is left to the
// process: other servers of the host may use it, and Wine does not listen again once it was stopped.
void StopHostCallServer() {
    if (!g_link.serving)
        return;
    RpcServerUnregisterIf(Serve_HostCallInterface_v1_0_s_ifspec, nullptr, TRUE);
    g_link.serving = false;
}

// The access list that admits this process's user alone.
std::wstring OwnerOnlyAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::wstring sddl;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    LPWSTR sid = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
    }
    CloseHandle(token);
    return sddl;
}

// The shared page: a new section only, which only this user may open.
int32_t CreateSharedGlobals() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring access = OwnerOnlyAccess();
    if (access.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                              access.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return static_cast<int32_t>(GetLastError());
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const std::wstring name = L"Local\\vellarion." + HostId();
    SetLastError(0);
    g_link.section = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE | SEC_COMMIT, 0,
                                        kSharedPageSize, name.c_str());
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (g_link.section == nullptr)
        return static_cast<int32_t>(error);
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(g_link.section);
        g_link.section = nullptr;
        return static_cast<int32_t>(ERROR_ALREADY_EXISTS);
    }
    g_link.page = static_cast<uint8_t*>(MapViewOfFile(g_link.section, FILE_MAP_WRITE, 0, 0, kSharedPageSize));
    if (g_link.page == nullptr) {
        const int32_t status = static_cast<int32_t>(GetLastError());
        CloseHandle(g_link.section);
        g_link.section = nullptr;
        return status;
    }
    auto* record = reinterpret_cast<VELLARIONGLOBALS*>(g_link.page);
    InitSharedGlobals(record);
    SetSharedGlobals(record);
    return 0;
}

void ReleaseSharedGlobals() {
    if (g_link.page != nullptr) {
        SetSharedGlobals(nullptr);
        ResetSharedGlobals(reinterpret_cast<VELLARIONGLOBALS*>(g_link.page));
        UnmapViewOfFile(g_link.page);
    }
    if (g_link.section != nullptr)
        CloseHandle(g_link.section);
    g_link.page = nullptr;
    g_link.section = nullptr;
}

// One call of the procedure's stub on the current binding: 0 or the call's status.
uint32_t CallAgent(int procedure, int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                   HostData* result) {
    RpcObjectHandle environment = ToRpc(agentlink::HandOut(env, agentlink::kKindExprEnv));
    RpcObjectHandle parameters = ToRpc(agentlink::HandOut(parms, agentlink::kKindDataVect));
    RpcObjectHandle answer = ToRpc(agentlink::HandOut(result, agentlink::kKindData));
    int16_t errcode = 0; // the body's error code, which the plug-in does not use
    return CallAgentProcedure(g_link.binding, procedure, functionId, environment, parameters, answer,
                              errcode);
}

// The code of a failed call: an agent that ended while it ran the call (the connection broke, 1726, or
// the agent is gone) is the link's server that died, as on Linux; else the call's status.
int32_t LinkFailure(uint32_t status) {
    if (status == static_cast<uint32_t>(RPC_S_CALL_FAILED) || AgentEndedSinceStart())
        return err::kLinkServerDied;
    return static_cast<int32_t>(status);
}

} // namespace

Status ConnectAgent(const AgentLinkSettings& settings, const LinkHost& host) {
    g_link.settings = settings;
    g_link.agentEndpoint = L"drossel." + HostId();
    SetLinkHost(host);
    int32_t status = MakeBinding();
    if (status == 0)
        status = StartHostCallServer();
    if (status == 0)
        status = CreateSharedGlobals();
    if (status != 0)
        DisconnectAgent();
    return status;
}

void DisconnectAgent() {
    // The agent is asked to quit on a thread of its own, within the stop limit: an agent that does not
    // answer is ended (StopAgentProcess), which fails the call.
    const DWORD limit = static_cast<DWORD>(g_link.settings.stopLimit.count());
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread quit;
    if (answered != nullptr && g_link.binding != nullptr && AgentProcessId() != 0) {
        quit = std::thread([binding = g_link.binding, answered] {
            CallAgentQuit(binding);
            SetEvent(answered);
        });
        WaitForSingleObject(answered, limit);
    }
    StopAgentProcess(g_link.settings.stopLimit);
    if (quit.joinable()) {
        if (WaitForSingleObject(answered, limit) == WAIT_OBJECT_0) {
            quit.join();
        } else {
            // An agent that this plug-in did not start and that hangs is left to itself, with the call's
            // thread, event and binding.
            quit.detach();
            answered = nullptr;
            g_link.binding = nullptr;
        }
    }
    if (answered != nullptr)
        CloseHandle(answered);
    StopHostCallServer();
    ReleaseSharedGlobals();
    FreeBinding();
    agentlink::ResetHandedOutObjects();
    agentlink::ReleaseAbandonedObjects();
}

Status ForwardToAgent(int procedure, int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                      HostData* result) {
    if (procedure < 1 || procedure >= kAgentCallProcedures || g_link.page == nullptr)
        return static_cast<int32_t>(RPC_S_PROCNUM_OUT_OF_RANGE);
    // A binding that reached an agent which has ended since is not used again.
    if (AgentEndedSinceStart())
        FreeBinding();
    if (g_link.binding == nullptr && MakeBinding() != 0)
        return err::kProcessNotRunning;
    const bool agentKnown = AgentProcessId() != 0 && !AgentEndedSinceStart();
    uint32_t status = CallAgent(procedure, functionId, env, parms, result);
    if (status == 0)
        return 0;
    FreeBinding(); // a failed call's binding is never used again
    // No agent answered: none is at the endpoint (1722), or, with no agent known to run, a connection of
    // an earlier agent was broken (1727). A call that an agent was running is not sent again.
    const bool noAgent = status == static_cast<uint32_t>(RPC_S_SERVER_UNAVAILABLE) ||
                         (!agentKnown && status == static_cast<uint32_t>(RPC_S_CALL_FAILED_DNE));
    if (!noAgent)
        return LinkFailure(status);
    // No agent: start one and send the call once more, with tokens of the new instance.
    agentlink::ResetHandedOutObjects();
    AgentStart start{g_link.settings.module, g_link.settings.companyName, g_link.settings.startLimit,
                     reinterpret_cast<char*>(g_link.page)};
    if (EnsureAgentRunning(start) < 0)
        return err::kProcessNotRunning;
    // The call is sent once more on a fresh binding. Connections that the runtime kept from earlier agents
    // fail without the call having run (1727, "did not execute"), each once: then it is sent again, a few
    // times at most, while the new agent runs.
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        if (MakeBinding() != 0)
            return err::kProcessNotRunning;
        status = CallAgent(procedure, functionId, env, parms, result);
        if (status == 0)
            return 0;
        FreeBinding();
        if (status != static_cast<uint32_t>(RPC_S_CALL_FAILED_DNE) || AgentEndedSinceStart())
            break;
    }
    return LinkFailure(status);
}

uint8_t* SharedGlobalsPage() {
    return g_link.page;
}

uint32_t AgentProcessId() {
    return AdmittedCaller();
}

} // namespace vell::winlink
