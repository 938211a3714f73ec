/*
 * Each wait gets at most one scripted input, due by the time since the wait's first waiting look;
 * a changed calculation number starts a new wait.
 */
#include "scripted_user.h"

namespace vellhost {

std::optional<vell::platform::appkit::ScriptedInput> WaitInputTimer::Look(bool waiting, uint64_t calculation,
                                                                          Clock::time_point now) {
    // A look outside a wait, or one under a new calculation, forgets the old wait's start and
    // whether that wait was given an input.
    if (!waiting || calculation != calculation_) {
        calculation_ = calculation;
        waitStart_.reset();
        given_ = false;
        if (!waiting)
            return std::nullopt;
    }
    if (!waitStart_)
        waitStart_ = now;
    if (given_)
        return std::nullopt;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *waitStart_);
    std::optional<vell::platform::appkit::ScriptedInput> input =
        vell::platform::appkit::TakeDueScriptedInput(static_cast<int>(elapsed.count()));
    given_ = input.has_value();
    return input;
}

} // namespace vellhost
