/*
 * Tests the run loop on the virtual clock, where timers fire at their times without real waiting,
 * and on the real clock for a block posted from another thread.
 */
#include "platform/corefoundation/run_loop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vell::platform::corefoundation {
namespace {

TEST(RunLoop, RepeatingTimerOnTheVirtualClockFiresOnTimeWithoutWaiting) {
    VirtualClock clock;
    RunLoop loop(clock);
    std::vector<double> fired;
    uint64_t timer = 0;
    timer = loop.AddTimer(0, 0.1, [&] {
        fired.push_back(clock.Now());
        if (fired.size() == 5)
            loop.RemoveTimer(timer);
    });
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 100), RunLoopResult::kFinished);
    ASSERT_EQ(fired.size(), 5u);
    for (size_t i = 0; i < fired.size(); ++i)
        EXPECT_NEAR(fired[i], 0.1 * double(i), 1e-9);
    EXPECT_FALSE(loop.HasTimer(timer));
}

TEST(RunLoop, TimersOfAnotherModeWaitForTheirMode) {
    VirtualClock clock;
    RunLoop loop(clock);
    int defaultFired = 0;
    int commonFired = 0;
    loop.AddTimer(
        0, 0, [&] { ++defaultFired; }, kRunLoopDefaultMode);
    loop.AddTimer(0, 0, [&] { ++commonFired; });
    // In "modal" only the common-modes timer matches; once it has fired and gone, the default-mode
    // timer alone is no work there.
    EXPECT_EQ(loop.RunInMode("modal", 1), RunLoopResult::kFinished);
    EXPECT_EQ(defaultFired, 0);
    EXPECT_EQ(commonFired, 1);
    loop.RunInMode(kRunLoopDefaultMode, 1);
    EXPECT_EQ(defaultFired, 1);
}

TEST(RunLoop, BlockFromAnotherThreadWakesTheLoop) {
    RunLoop loop;
    loop.AddTimer(3600, 0, [] {}); // keeps the loop waiting
    int ran = 0;
    std::thread other([&] { loop.PerformBlock([&] { ++ran; }); });
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 10, true), RunLoopResult::kHandledSource);
    other.join();
    EXPECT_EQ(ran, 1);
}

TEST(RunLoop, StopEndsTheRunAndTimeOutsAreReported) {
    VirtualClock clock;
    RunLoop loop(clock);
    loop.AddTimer(0.5, 0, [&] { loop.Stop(); });
    loop.AddTimer(10, 0, [] {});
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 5), RunLoopResult::kStopped);
    EXPECT_NEAR(clock.Now(), 0.5, 1e-9);
    // The 10-second timer is the earliest, so the wait goes to the deadline 0.5 + 1 = 1.5 and the
    // run times out.
    EXPECT_EQ(loop.RunInMode(kRunLoopDefaultMode, 1), RunLoopResult::kTimedOut);
    EXPECT_NEAR(clock.Now(), 1.5, 1e-9);
}

} // namespace
} // namespace vell::platform::corefoundation
