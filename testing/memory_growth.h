// How far a piece of work raises this process's resident memory: for tests that a large buffer is held
// once rather than copied (never for timings). The process's peak is reset to what it holds before the
// work, so that earlier work does not count.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace vell::testing {

// Whether resident peaks say what the code takes: AddressSanitizer's shadow memory and its quarantine
// of freed blocks add to them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentPeaksAreMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentPeaksAreMeasurable = false;
#else
inline constexpr bool kResidentPeaksAreMeasurable = true;
#endif
#else
inline constexpr bool kResidentPeaksAreMeasurable = true;
#endif

// A field of a process's /proc/<process>/status in KiB ("VmHWM:", "VmRSS:"); -1 when it cannot be read.
inline int64_t StatusKiB(const std::string& process, const char* field) {
    std::ifstream in("/proc/" + process + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    return -1;
}

// The same field of this process.
inline int64_t StatusKiB(const char* field) {
    return StatusKiB("self", field);
}

// By how many bytes the work raised the resident peak above what the process held when it began; -1
// when the peak cannot be reset or read.
inline int64_t ResidentGrowthOf(const std::function<void()>& work) {
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush))
        return -1;
    const int64_t before = StatusKiB("VmRSS:");
    work();
    const int64_t peak = StatusKiB("VmHWM:");
    return before < 0 || peak < 0 ? -1 : (peak - before) * 1024;
}

} // namespace vell::testing
