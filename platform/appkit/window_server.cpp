/*
 * Keeps one process-wide WindowModel behind a mutex. SetWindowModel replaces it whole and every
 * reader gets a copy, so callers change it by reading it, editing the copy and setting it back.
 */
#include "platform/appkit/window_server.h"

#include <mutex>

namespace vell::platform::appkit {
namespace {

std::mutex& ModelMutex() {
    static std::mutex mutex;
    return mutex;
}

WindowModel& Model() {
    static WindowModel model;
    return model;
}

} // namespace

void SetWindowModel(WindowModel model) {
    std::lock_guard lock(ModelMutex());
    Model() = std::move(model);
}

WindowModel CurrentWindowModel() {
    std::lock_guard lock(ModelMutex());
    return Model();
}

std::optional<Window> KeyWindow() {
    std::lock_guard lock(ModelMutex());
    const WindowModel& m = Model();
    // The key index is checked against the window count, so an index past the end reads as no key
    // window.
    if (!m.keyWindow || *m.keyWindow >= m.windows.size())
        return std::nullopt;
    return m.windows[*m.keyWindow];
}

std::vector<Window> WindowsAtPoint(Point screenPoint) {
    std::lock_guard lock(ModelMutex());
    std::vector<Window> found;
    for (const Window& w : Model().windows)
        if (w.frame.Contains(screenPoint))
            found.push_back(w);
    return found;
}

Point MouseLocation() {
    std::lock_guard lock(ModelMutex());
    return Model().mouseLocation;
}

} // namespace vell::platform::appkit
