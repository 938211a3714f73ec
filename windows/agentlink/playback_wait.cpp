#include "windows/agentlink/playback_wait.h"

#include "windows/agentlink/agent_link.h"

#include <agent_call_procedures.h>

#include <process.h>

#include <optional>

namespace vell::winlink {
namespace {

constexpr unsigned kPlayThreadStack = 64 * 1024;
constexpr WORD kWaitCursor = 32514; // the system cursors (IDC_WAIT, IDC_ARROW)
constexpr WORD kArrowCursor = 32512;

unsigned __stdcall PlayThread(void* context) {
    ForwardPlaySound(*static_cast<PlaybackCall*>(context));
    return 0;
}

bool IsButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// Takes every queued message; a quit request among them is kept in `quit` for the host.
void TakeQueuedMessages(PlaybackInputFilter& filter, std::optional<WPARAM>& quit) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = message.wParam;
            continue;
        }
        if (filter.Swallows(message, PlayState()))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

bool PlaybackInputFilter::Swallows(const MSG& message, std::atomic_ref<uint8_t> playState) {
    if (playState.load() != 0) {
        if (IsButtonDown(message.message)) {
            playState.store(0);
            stoppingButton_ = message.message;
            return true;
        }
        if (message.message == WM_HOTKEY && message.wParam == static_cast<WPARAM>(kPlaybackHotKey)) {
            playState.store(0);
            return true;
        }
    }
    // WM_xBUTTONUP follows its WM_xBUTTONDOWN.
    if (stoppingButton_ != 0 && message.message == stoppingButton_ + 1) {
        stoppingButton_ = 0;
        return true;
    }
    return false;
}

void ForwardPlaySound(PlaybackCall& call) {
    PlayState().store(1);
    call.forwarded =
        ForwardToAgent(kProcedurePlaySound, call.functionId, call.env, call.parms, call.result).code();
    PlayState().store(0);
}

int32_t WaitWhilePlaying(PlaybackCall& call) {
    if (SharedGlobalsPage() == nullptr) {
        ForwardPlaySound(call); // the link is not prepared: the forward answers that at once
        return 0;
    }
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kWaitCursor)));
    if (!RegisterHotKey(nullptr, kPlaybackHotKey, 0, VK_ESCAPE)) {
        const int32_t error = static_cast<int32_t>(GetLastError());
        SetCursor(previous);
        return error;
    }
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, kPlayThreadStack, &PlayThread, &call,
                                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (thread == nullptr) {
        UnregisterHotKey(nullptr, kPlaybackHotKey);
        SetCursor(previous);
        return kPlayThreadNotStarted;
    }
    PlaybackInputFilter filter;
    std::optional<WPARAM> quit;
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, QS_HOTKEY | QS_MOUSEBUTTON,
                                                       MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0)
            break;
        if (woke == WAIT_OBJECT_0 + 1) {
            TakeQueuedMessages(filter, quit);
            continue;
        }
        // The wait itself failed: stop the playback and wait for the forward to come back.
        PlayState().store(0);
        WaitForSingleObject(thread, INFINITE);
        break;
    }
    CloseHandle(thread);
    UnregisterHotKey(nullptr, kPlaybackHotKey);
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kArrowCursor)));
    // A quit request taken during the wait is the host's: it finds it in its queue again.
    if (quit)
        PostQuitMessage(static_cast<int>(*quit));
    return 0;
}

} // namespace vell::winlink
