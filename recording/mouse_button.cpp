/*
 * Keeps a modal session open for an off-screen 1×1 window from construction to destruction, after
 * noting the current key window. IsDown runs one turn of that session, so input reaching it is
 * handled before the button is read. The destructor ends the session and then makes the noted
 * window key again.
 */
#include "recording/mouse_button.h"

#include "platform/appkit/event_loop.h"
#include "platform/appkit/window_server.h"

namespace vell::recording {
namespace {

constexpr double kOffScreen = -20000;

} // namespace

MouseButtonWatch::MouseButtonWatch() : keyWindow_(platform::appkit::CurrentWindowModel().keyWindow) {
    platform::appkit::Window window;
    window.className = "VellarionRecordingWindow";
    window.frame = {kOffScreen, kOffScreen, 1, 1};
    window.contentView.frame = {0, 0, 1, 1};
    session_ = platform::appkit::BeginModalSessionForWindow(window);
}

MouseButtonWatch::~MouseButtonWatch() {
    platform::appkit::EndModalSession(session_);
    platform::appkit::MakeKeyWindow(keyWindow_);
}

bool MouseButtonWatch::IsDown() {
    platform::appkit::RunModalSession(session_);
    return platform::appkit::MouseButtonDown();
}

} // namespace vell::recording
