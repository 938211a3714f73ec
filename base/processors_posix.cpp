#include "base/processors.h"

#include <sched.h>

#include <thread>

namespace vell {

unsigned UsableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    // A machine with more processors than a cpu_set_t holds: the affinity call fails, so the count of
    // the machine stands in.
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

} // namespace vell
