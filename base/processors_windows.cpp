/*
 * Counts the set bits of the process's affinity mask; when the call fails or the mask is empty,
 * the thread library's count stands in, and the answer is at least 1.
 */
#include "base/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace vell {

unsigned UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}

} // namespace vell
