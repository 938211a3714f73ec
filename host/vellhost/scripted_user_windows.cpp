#include "scripted_user.h"

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vellhost {
namespace {

constexpr wchar_t kWindowClass[] = L"VellhostScriptedUser";
constexpr int kWindowSize = 16;
constexpr DWORD kLookInterval = 5;  // ms between looks at the cursor
constexpr WORD kWaitCursor = 32514; // the system's IDC_WAIT

// A small window of the host's thread under the cursor, in front: a click's button-down goes to that
// thread's queue, and the cursor the system reports is the one that thread shows.
HWND ShowWindowUnderCursor() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    POINT cursor{};
    GetCursorPos(&cursor);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP | WS_VISIBLE,
                                  cursor.x - kWindowSize / 2, cursor.y - kWindowSize / 2, kWindowSize,
                                  kWindowSize, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return nullptr;
    SetForegroundWindow(window);
    MSG message;
    for (int i = 0; i < 10; ++i) { // lets the system finish showing it
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(25);
    }
    return window;
}

// Whether the host's thread waits: its window is in front and the system shows the wait cursor.
bool HostShowsWaitCursor(DWORD hostThread) {
    if (GetWindowThreadProcessId(GetForegroundWindow(), nullptr) != hostThread)
        return false;
    CURSORINFO cursor{};
    cursor.cbSize = sizeof(cursor);
    return GetCursorInfo(&cursor) && cursor.hCursor == LoadCursorW(nullptr, MAKEINTRESOURCEW(kWaitCursor));
}

INPUT MouseInput(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

INPUT KeyInput(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// A key with the modifiers its character needs, and Control for Command.
void AddKeyPress(std::vector<INPUT>& inputs, const vell::platform::appkit::Event& event) {
    if (event.characters.size() != 1)
        return;
    const char character = event.characters[0];
    WORD key = VK_ESCAPE;
    bool shift = false;
    if (character != '\x1B') {
        const SHORT scan = VkKeyScanW(static_cast<wchar_t>(static_cast<unsigned char>(character)));
        if (scan == -1)
            return;
        key = LOBYTE(scan);
        shift = (HIBYTE(scan) & 1) != 0;
    }
    std::vector<WORD> held;
    if (event.modifierFlags & vell::platform::appkit::kCommandKeyMask)
        held.push_back(VK_CONTROL);
    if (shift)
        held.push_back(VK_SHIFT);
    for (WORD modifier : held)
        inputs.push_back(KeyInput(modifier, false));
    inputs.push_back(KeyInput(key, false));
    inputs.push_back(KeyInput(key, true));
    for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier)
        inputs.push_back(KeyInput(*modifier, true));
}

// The input as the user gives it: a click is its button's down and up at the cursor.
void Give(const vell::platform::appkit::ScriptedInput& scripted) {
    std::vector<INPUT> inputs;
    switch (scripted.event.type) {
    case vell::platform::appkit::kEventLeftMouseDown:
        inputs = {MouseInput(MOUSEEVENTF_LEFTDOWN), MouseInput(MOUSEEVENTF_LEFTUP)};
        break;
    case vell::platform::appkit::kEventRightMouseDown:
        inputs = {MouseInput(MOUSEEVENTF_RIGHTDOWN), MouseInput(MOUSEEVENTF_RIGHTUP)};
        break;
    case vell::platform::appkit::kEventOtherMouseDown:
        inputs = {MouseInput(MOUSEEVENTF_MIDDLEDOWN), MouseInput(MOUSEEVENTF_MIDDLEUP)};
        break;
    case vell::platform::appkit::kEventKeyDown:
        AddKeyPress(inputs, scripted.event);
        break;
    default:
        break;
    }
    if (!inputs.empty())
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace

struct ScriptedUser::Watch {
    explicit Watch(bool documentWindowShown) : hostThread(GetCurrentThreadId()) {
        if (!documentWindowShown)
            window = ShowWindowUnderCursor();
        thread = std::thread([this] { Run(); });
    }
    ~Watch() {
        stop.store(true);
        thread.join();
        if (window != nullptr)
            DestroyWindow(window);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void Run() {
        WaitInputTimer timer;
        while (!stop.load()) {
            if (std::optional<vell::platform::appkit::ScriptedInput> input = timer.Look(
                    HostShowsWaitCursor(hostThread), calculation.load(), WaitInputTimer::Clock::now()))
                Give(*input);
            Sleep(kLookInterval);
        }
    }

    const DWORD hostThread;
    HWND window = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> calculation{0};
    std::thread thread;
};

ScriptedUser::ScriptedUser(const Options& options) {
    if (!options.input.empty())
        watch_ = std::make_unique<Watch>(options.window.shown);
}

ScriptedUser::~ScriptedUser() = default;

void ScriptedUser::CalculationBegins() {
    if (watch_)
        ++watch_->calculation;
}

} // namespace vellhost
