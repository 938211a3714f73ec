// The window system as the plug-in sees it inside its host: the host's windows front to back, their
// view trees, the key window and the mouse location. The substitute host fills the model; the plug-in
// only reads it. Coordinates follow the platform's convention: screen and window origins at the bottom
// left, y growing upwards; a view's frame is in its superview's coordinates (the content view's frame
// in the window's).
#pragma once

#include "platform/export.h"

#include <optional>
#include <string>
#include <vector>

namespace vell::platform::appkit {

struct Point {
    double x = 0;
    double y = 0;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool Contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

struct View {
    std::string className;
    Rect frame;
    bool hidden = false;
    // For a view that scrolls (a scroll view): the visible rectangle of its content view, whose origin
    // is the scroll offset.
    std::optional<Rect> contentVisibleRect;
    std::vector<View> subviews;
};

struct Window {
    std::string className;
    Rect frame; // in screen coordinates
    View contentView;
};

struct WindowModel {
    std::vector<Window> windows;     // front to back
    std::optional<size_t> keyWindow; // index into windows
    Point mouseLocation;             // in screen coordinates
};

// The process-wide model (one window system per process). Set by the host, read by the plug-in.
PLATFORM_EXPORT void SetWindowModel(WindowModel model);
PLATFORM_EXPORT WindowModel CurrentWindowModel();

// Queries in the platform's terms.
PLATFORM_EXPORT std::optional<Window> KeyWindow();
PLATFORM_EXPORT std::vector<Window> WindowsAtPoint(Point screenPoint); // front to back
PLATFORM_EXPORT Point MouseLocation();

// A screen point in the window's own coordinates.
inline Point ScreenToWindow(const Window& window, Point p) {
    return {p.x - window.frame.x, p.y - window.frame.y};
}

} // namespace vell::platform::appkit
