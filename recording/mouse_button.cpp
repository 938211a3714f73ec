#include "recording/mouse_button.h"

#include "platform/appkit/event_loop.h"
#include "platform/appkit/window_server.h"

namespace vell {
namespace {

constexpr double kOffScreen = -20000;

} // namespace

MouseButtonWatch::MouseButtonWatch() : keyWindow_(appkit::CurrentWindowModel().keyWindow) {
    appkit::Window window;
    window.className = "VellarionRecordingWindow";
    window.frame = {kOffScreen, kOffScreen, 1, 1};
    window.contentView.frame = {0, 0, 1, 1};
    session_ = appkit::BeginModalSessionForWindow(window);
}

MouseButtonWatch::~MouseButtonWatch() {
    appkit::EndModalSession(session_);
    appkit::MakeKeyWindow(keyWindow_);
}

bool MouseButtonWatch::IsDown() {
    appkit::RunModalSession(session_);
    return appkit::MouseButtonDown();
}

} // namespace vell
