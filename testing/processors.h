// For tests: runs a piece of work on a thread of its own, held to the one processor it starts on when asked,
// so that code which divides its work among the processors it may use is seen on one as on all of them.
#pragma once

#include <sched.h>

#include <gtest/gtest.h>

#include <thread>

namespace vell::testing {

template <class Work>
void RunOnThread(bool oneProcessor, Work&& work) {
    std::thread([&] {
        if (oneProcessor) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        }
        work();
    }).join();
}

} // namespace vell::testing
