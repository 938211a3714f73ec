// The clocks that run loops, timers and sound devices keep time by, in seconds. The real clock is the
// system's monotonic clock. The virtual clock stands still until someone waits on it, and then jumps to
// the end of the wait at once: a run loop on it fires its timers back to back, and a sound plays as fast
// as it can be rendered, with the same sequence of events as in real time.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/export.h"

namespace vell::platform::corefoundation {

class PLATFORM_EXPORT Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() = 0;
    // Waits, with `lock` held on entry and on return, until Now() >= deadline or `wake` is notified
    // (spurious returns allowed; callers check their condition). An infinite deadline waits for `wake`
    // in real time on every clock.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           double deadline) = 0;
    // Sleeps until Now() >= deadline.
    void SleepUntil(double deadline);
    virtual bool IsVirtual() const = 0;
};

PLATFORM_EXPORT Clock& RealClock();

class PLATFORM_EXPORT VirtualClock final : public Clock {
public:
    double Now() override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   double deadline) override;
    bool IsVirtual() const override { return true; }
    void Advance(double seconds);

private:
    std::mutex mutex_;
    double now_ = 0;
};

} // namespace vell::platform::corefoundation
