/*
 * On Windows, shows a borderless topmost window at the options' frame and puts the cursor on the
 * click for as long as the DocumentWindow lives. The constructor creates the window, hands its
 * handle to Shown, brings the window forward, moves the cursor and then waits for the system.
 * Shown destroys the window when shown_ goes; without options.shown nothing is created and shown_
 * stays null.
 */
#include "document_window.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace vellhost {
namespace {

constexpr wchar_t kWindowClass[] = L"VellhostDocument";

// Lets the system finish showing the window and moving the cursor before the plug-in looks at them.
void Settle() {
    // Ten rounds of draining the message queue and then sleeping 25 ms, about 250 ms in all.
    MSG message;
    for (int i = 0; i < 10; ++i) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(25);
    }
}

} // namespace

struct DocumentWindow::Shown {
    explicit Shown(HWND shown) : window(shown) {}
    ~Shown() { DestroyWindow(window); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

    HWND window;
};

DocumentWindow::DocumentWindow(const WindowOptions& options) {
    if (!options.shown)
        return;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    // A borderless top-level window: its client area is the whole window.
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST, kWindowClass, L"", WS_POPUP | WS_VISIBLE, options.x, options.y,
                        options.width, options.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        throw std::runtime_error("cannot show the document window (error " + std::to_string(GetLastError()) +
                                 ")");
    // The window is owned before the steps that can throw, so a failed cursor move still destroys
    // it as the member unwinds.
    shown_ = std::make_unique<Shown>(window);
    SetForegroundWindow(window);
    if (!SetCursorPos(options.x + options.clickH, options.y + options.clickV))
        throw std::runtime_error("cannot put the cursor on the click");
    Settle();
}

DocumentWindow::~DocumentWindow() = default;

} // namespace vellhost
