// The mouse button that ends a recording made "until the mouse button". There is no person at the
// mouse: the host's scripted input (a click some seconds in) arrives in a modal session, which the
// watch holds for an off-screen window from its start to its end, so that a click's delay counts from
// the start of the recording.
#pragma once

#include <cstddef>
#include <optional>

namespace vell::recording {

class MouseButtonWatch {
public:
    MouseButtonWatch();
    // Ends the session; the previous key window is key again.
    ~MouseButtonWatch();
    MouseButtonWatch(const MouseButtonWatch&) = delete;
    MouseButtonWatch& operator=(const MouseButtonWatch&) = delete;

    // One turn of the session: whether the mouse button is down now (a click has just come).
    bool IsDown();

private:
    int session_ = 0;
    std::optional<size_t> keyWindow_;
};

} // namespace vell::recording
