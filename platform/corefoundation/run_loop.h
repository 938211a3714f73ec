// A thread's run loop: timers and blocks performed on the loop's thread, run in named modes. A timer or
// block added for the common modes runs in every mode; one added for a named mode runs only while the
// loop runs in that mode (a modal wait runs in its own mode, so the default mode's work waits for it).
// Time is the loop's clock (real or virtual, clock.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/corefoundation/clock.h"

namespace vell::platform::corefoundation {

inline constexpr std::string_view kRunLoopDefaultMode = "kCFRunLoopDefaultMode";
inline constexpr std::string_view kRunLoopCommonModes = "kCFRunLoopCommonModes";

enum class RunLoopResult { kFinished, kStopped, kTimedOut, kHandledSource };

class PLATFORM_EXPORT RunLoop {
public:
    explicit RunLoop(Clock& clock = RealClock()) : clock_(&clock) {}
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The run loop of the process's main thread (the agent runs its function bodies and the player
    // pool's timer on it).
    static RunLoop& Main();

    Clock& GetClock() const { return *clock_; }
    // Changes the clock; timers keep their fire times.
    void SetClock(Clock& clock);

    // A timer that fires first `delay` seconds from now, then every `interval` seconds (once when the
    // interval is 0). Answers its id (never 0).
    uint64_t AddTimer(double delay, double interval, std::function<void()> action,
                      std::string_view mode = kRunLoopCommonModes);
    // Removes a timer; a timer may remove itself while it fires.
    void RemoveTimer(uint64_t id);
    bool HasTimer(uint64_t id);

    // Runs the block on the loop's thread at its next turn in a matching mode; callable from any thread.
    void PerformBlock(std::function<void()> block, std::string_view mode = kRunLoopCommonModes);
    // Ends the current or next RunInMode.
    void Stop();

    // Runs the loop in `mode` for up to `seconds` (of the clock): fires due timers and performs blocks.
    // Answers kFinished at once when the mode has neither timers nor blocks, kStopped after Stop,
    // kHandledSource after the first block when asked to return then, else kTimedOut.
    RunLoopResult RunInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled = false);

private:
    struct Timer {
        double fireTime = 0;
        double interval = 0;
        std::string mode;
        std::function<void()> action;
    };
    static bool ModeMatches(const std::string& itemMode, std::string_view mode);
    bool HasWorkIn(std::string_view mode) const;

    Clock* clock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<uint64_t, Timer> timers_;
    std::vector<std::pair<std::string, std::function<void()>>> blocks_;
    uint64_t nextTimer_ = 1;
    bool stopRequested_ = false;
};

} // namespace vell::platform::corefoundation
