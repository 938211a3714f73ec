/*
 * Implements the run loop: timers in a map by id and blocks in a queue, each tagged with a mode
 * and guarded by one mutex. RunInMode repeatedly performs matching blocks, fires the earliest due
 * matching timer, and otherwise sleeps on the clock until the next timer or the deadline. The
 * mutex is released around every callback so callbacks may add, remove or stop; adding work,
 * stopping and changing the clock notify the condition variable to cut a sleep short.
 */
#include "platform/corefoundation/run_loop.h"

#include <cmath>
#include <limits>

namespace vell::platform::corefoundation {

RunLoop& RunLoop::Main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::SetClock(Clock& clock) {
    std::lock_guard lock(mutex_);
    clock_ = &clock;
    wake_.notify_all();
}

bool RunLoop::ModeMatches(const std::string& itemMode, std::string_view mode) {
    return itemMode == kRunLoopCommonModes || itemMode == mode;
}

bool RunLoop::HasWorkIn(std::string_view mode) const {
    for (const auto& [id, timer] : timers_) {
        if (ModeMatches(timer.mode, mode))
            return true;
    }
    for (const auto& [blockMode, block] : blocks_) {
        if (ModeMatches(blockMode, mode))
            return true;
    }
    return false;
}

uint64_t RunLoop::AddTimer(double delay, double interval, std::function<void()> action,
                           std::string_view mode) {
    std::lock_guard lock(mutex_);
    // Ids start at 1, so RunInMode can use 0 for "no timer".
    const uint64_t id = nextTimer_++;
    timers_[id] = Timer{clock_->Now() + std::max(0.0, delay), std::max(0.0, interval), std::string(mode),
                        std::move(action)};
    wake_.notify_all();
    return id;
}

void RunLoop::RemoveTimer(uint64_t id) {
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

bool RunLoop::HasTimer(uint64_t id) {
    std::lock_guard lock(mutex_);
    return timers_.count(id) != 0;
}

void RunLoop::PerformBlock(std::function<void()> block, std::string_view mode) {
    std::lock_guard lock(mutex_);
    blocks_.emplace_back(std::string(mode), std::move(block));
    wake_.notify_all();
}

void RunLoop::Stop() {
    std::lock_guard lock(mutex_);
    // The flag stays set until a run sees it, so a Stop between runs ends the next one.
    stopRequested_ = true;
    wake_.notify_all();
}

RunLoopResult RunLoop::RunInMode(std::string_view mode, double seconds, bool returnAfterSourceHandled) {
    std::unique_lock lock(mutex_);
    const double deadline = std::isfinite(seconds) ? clock_->Now() + std::max(0.0, seconds)
                                                   : std::numeric_limits<double>::infinity();
    for (;;) {
        if (stopRequested_) {
            stopRequested_ = false;
            return RunLoopResult::kStopped;
        }
        if (!HasWorkIn(mode))
            return RunLoopResult::kFinished;
        // Blocks first, in the order they came.
        for (size_t i = 0; i < blocks_.size(); ++i) {
            if (!ModeMatches(blocks_[i].first, mode))
                continue;
            std::function<void()> block = std::move(blocks_[i].second);
            blocks_.erase(blocks_.begin() + std::ptrdiff_t(i));
            lock.unlock();
            block();
            lock.lock();
            if (returnAfterSourceHandled)
                return RunLoopResult::kHandledSource;
            // The queue may have changed while unlocked, so the scan restarts: the next ++i wraps
            // this to 0.
            i = size_t(-1);
        }
        // The earliest due timer fires; a repeating one is set for its next time first.
        const double now = clock_->Now();
        uint64_t due = 0;
        double earliest = std::numeric_limits<double>::infinity();
        for (const auto& [id, timer] : timers_) {
            if (ModeMatches(timer.mode, mode) && timer.fireTime < earliest) {
                earliest = timer.fireTime;
                due = id;
            }
        }
        if (due != 0 && earliest <= now) {
            Timer& timer = timers_[due];
            // Copied, not moved, because a repeating timer keeps its action; after an erase the
            // reference is dead.
            std::function<void()> action = timer.action;
            if (timer.interval > 0)
                timer.fireTime = std::max(timer.fireTime + timer.interval, now);
            else
                timers_.erase(due);
            lock.unlock();
            action();
            lock.lock();
            continue;
        }
        if (clock_->Now() >= deadline)
            return RunLoopResult::kTimedOut;
        bool pending = false;
        for (const auto& [blockMode, block] : blocks_)
            pending = pending || ModeMatches(blockMode, mode);
        // With a block pending or a stop requested the loop goes round again without waiting;
        // otherwise it waits until the earlier of the deadline and the next matching timer.
        if (!pending && !stopRequested_)
            clock_->WaitUntil(lock, wake_, std::min(deadline, earliest));
    }
}

} // namespace vell::platform::corefoundation
