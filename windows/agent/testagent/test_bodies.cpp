// The body table of the Windows test agent: bodies that show the link at work without the media engine,
// a playback that the plug-in's wait stops through the shared page, and the pending bodies for the rest.
// The same program, started with "--call-host PID", is a process that is not the agent calling the
// plug-in's host-call interface.
#include "agent/agent_calls.h"
#include "agent/proxy/host_api_proxy.h"
#include "hostapi/fm_api.h"
#include "windows/agent/agent_runtime.h"
#include "windows/agent/host_call_sender.h"
#include "windows/agent/pending_bodies.h"
#include "windows/agentlink/playback_wait.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace vell::agent {
namespace {

// Sets the result to the text: the host objects are reached through the plug-in.
void AnswerText(HostData* result, const std::string& text) {
    HostExceptionRecord err{1, 0};
    HostText* answer = FM_Text_Constructor1(&err);
    FM_Text_AssignWithLength(answer, text.data(), static_cast<uint32_t>(text.size()), kEncodingUTF8, &err);
    FM_Data_SetAsText(result, answer, nullptr, kNativeText, &err);
    FM_Text_Delete(answer, &err);
}

// The first parameter's text.
std::string FirstParameter(const HostDataVect* parms) {
    HostExceptionRecord err{1, 0};
    const HostText* first = FM_DataVect_AtAsText(parms, 0, &err);
    std::string parameter(FM_Text_GetSize(first, &err) * 4 + 1, '\0');
    FM_Text_GetBytes(first, parameter.data(), static_cast<uint32_t>(parameter.size()), 0,
                     FM_Text_GetSize(first, &err), kEncodingUTF8, &err);
    parameter.resize(parameter.find('\0'));
    return parameter;
}

// Answers "<agent's process id>:<first parameter>".
int16_t AnswerProcessAndParameter(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    AnswerText(result, std::to_string(GetCurrentProcessId()) + ":" + FirstParameter(parms));
    return 0;
}

// The agent ends in the middle of the call.
int16_t EndMidCall(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    ExitProcess(9);
}

// Starts this program as a process that is not the agent and answers the status its host call got.
int16_t CallFromAnotherProcess(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command =
        L"\"" + std::wstring(program) + L"\" --call-host " + std::to_wstring(winagent::HostProcessId());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        AnswerText(result, "not started");
        return 0;
    }
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, 30000);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    AnswerText(result, std::to_string(code));
    return 0;
}

// A playback: the play state 2 while it plays, until the plug-in clears it ("stop": answers "stopped",
// or "not stopped" after 30 s) or for 300 ms ("ends": then it ends by itself and answers "ended").
int16_t Play(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    const bool endsByItself = FirstParameter(parms) == "ends";
    std::atomic_ref<uint8_t> playState(winagent::SharedPage()[winlink::kPlayStateOffset]);
    playState.store(2);
    for (int tick = 0; tick < (endsByItself ? 30 : 3000); ++tick) {
        if (playState.load() == 0) {
            AnswerText(result, "stopped");
            return 0;
        }
        Sleep(10);
    }
    playState.store(0);
    AnswerText(result, endsByItself ? "ended" : "not stopped");
    return 0;
}

// Asks the plug-in where the mouse is in the host's window: "<known>|h|v|h|v", as Vell_GetMouseUp writes it.
int16_t AnswerMouseUpPoints(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    Point topLeft{0, 0};
    Point bottomRight{0, 0};
    const bool known = proxy::AgentGetMouseUpPoints(&topLeft, &bottomRight);
    AnswerText(result, std::to_string(known ? 1 : 0) + "|" + std::to_string(topLeft.h) + "|" +
                           std::to_string(topLeft.v) + "|" + std::to_string(bottomRight.h) + "|" +
                           std::to_string(bottomRight.v));
    return 0;
}

} // namespace

AgentBody FindAgentBody(uint16_t message) {
    switch (message) {
    case 14501: // Vell_GetImageInfo
        return AnswerProcessAndParameter;
    case 14539: // Vell_Amplify
        return EndMidCall;
    case 14551: // Vell_GetVideoInfo
        return AnswerMouseUpPoints;
    case 14554: // Vell_MixSounds
        return CallFromAnotherProcess;
    case 14556: // Vell_PlaySound
        return Play;
    default:
        return winagent::FindPendingBody(message);
    }
}

} // namespace vell::agent

namespace vell::winagent {

// The test bodies need no set-up.
bool StartBodies() {
    return true;
}

void StopBodies() {}

} // namespace vell::winagent
