/*
 * Implements the real clock on the system's steady clock and the virtual clock, whose time moves
 * only when something waits on it.
 */
#include "platform/corefoundation/clock.h"

#include <chrono>
#include <cmath>

namespace vell::platform::corefoundation {
namespace {

class SystemClock final : public Clock {
public:
    double Now() override {
        // Seconds since the steady clock's epoch, so only differences between readings carry
        // meaning.
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   double deadline) override {
        if (!std::isfinite(deadline)) {
            wake.wait(lock);
            return;
        }
        const double left = deadline - Now();
        if (left <= 0)
            return;
        wake.wait_for(lock, std::chrono::duration<double>(left));
    }
    bool IsVirtual() const override { return false; }
};

} // namespace

void Clock::SleepUntil(double deadline) {
    // Nothing can notify this condition variable, so only reaching the deadline ends the loop; on
    // the virtual clock the first wait jumps there.
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    while (Now() < deadline)
        WaitUntil(lock, never, deadline);
}

Clock& RealClock() {
    static SystemClock clock;
    return clock;
}

double VirtualClock::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                             double deadline) {
    if (!std::isfinite(deadline)) {
        wake.wait(lock);
        return;
    }
    // Jumps straight to the deadline; Advance ignores a deadline already past, so time never goes
    // back.
    Advance(deadline - Now());
}

void VirtualClock::Advance(double seconds) {
    std::lock_guard lock(mutex_);
    if (seconds > 0)
        now_ += seconds;
}

} // namespace vell::platform::corefoundation
