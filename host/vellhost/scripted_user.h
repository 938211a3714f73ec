// The scripted user of the host's waits that are no modal sessions. On Windows the plug-in waits for a
// playback in the system's own message queue: it shows the wait cursor on the host's thread and ends the
// wait on a click or Escape. There the scripted input is given as real input, by the modal sessions'
// timing rule: the next input is due its delay after the wait began; one input a wait, since what it
// does to the wait shows only later; an input not given when the wait ends waits for the next wait or
// modal session. The queue is the one the modal sessions take from, so that each input is given once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "options.h"
#include "platform/appkit/event_loop.h"

namespace vellhost {

// The timing rule, fed with what the user sees of the host at each look.
class WaitInputTimer {
public:
    using Clock = std::chrono::steady_clock;

    // One look at `now`: whether the host waits, and the number of the calculation it runs. A wait never
    // outlasts its calculation, so a new number is a new wait even where no look saw the last one end.
    // Answers the input to give now, taken from the queue.
    std::optional<vell::platform::appkit::ScriptedInput> Look(bool waiting, uint64_t calculation,
                                                              Clock::time_point now);

private:
    std::optional<Clock::time_point> waitStart_;
    uint64_t calculation_ = 0;
    bool given_ = false; // an input went to the current wait
};

// While it lives, and only when the options script input, gives it to the host's non-modal waits where
// the platform has them (Windows). Made on the host's thread, whose waits it watches.
class ScriptedUser {
public:
    explicit ScriptedUser(const Options& options);
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // The host begins a calculation.
    void CalculationBegins();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace vellhost
