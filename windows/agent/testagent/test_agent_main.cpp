// The Windows test agent: the agent application with the test bodies; with "--call-host PID" a process
// that is not the agent, which calls the plug-in of host PID once and exits with the call's status. With
// VELL_TEST_AGENT_ENDS_AT_START set it ends before it is ready.
#include "windows/agent/agent_runtime.h"
#include "windows/agentlink/rpc_guard.h"

#include <host_call.h>
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

int CallHost(const std::wstring& pid) {
    std::wstring protocol = L"ncalrpc";
    std::wstring endpoint = L"vellarion." + pid;
    RPC_WSTR text = nullptr;
    handle_t binding = nullptr;
    if (RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(protocol.data()), nullptr,
                                 reinterpret_cast<RPC_WSTR>(endpoint.data()), nullptr, &text) != RPC_S_OK ||
        RpcBindingFromStringBindingW(text, &binding) != RPC_S_OK)
        return -1;
    RpcStringFreeW(&text);
    RpcObjectHandle answer{};
    RpcExceptionRecord record{1, 0};
    const uint32_t status =
        vell::winlink::RunGuarded([&] { HostCall_Text_Constructor1(binding, &answer, &record); });
    RpcBindingFree(&binding);
    return static_cast<int>(status);
}

} // namespace

int main() {
    if (GetEnvironmentVariableW(L"VELL_TEST_AGENT_ENDS_AT_START", nullptr, 0) != 0)
        return 4;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const int code = argc == 3 && std::wstring(argv[1]) == L"--call-host"
                         ? CallHost(argv[2])
                         : vell::winagent::RunAgent(argc, argv);
    LocalFree(argv);
    return code;
}
