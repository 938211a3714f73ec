#include "base/processors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

namespace vell {
namespace {

// A thread bound to one processor may run on one, whatever the machine has.
TEST(UsableProcessors, FollowTheAffinityNotTheMachine) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    unsigned bound = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            bound = UsableProcessors();
    }).join();
    EXPECT_EQ(bound, 1u);
}

} // namespace
} // namespace vell
