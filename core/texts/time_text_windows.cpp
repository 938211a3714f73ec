// Local time on the Windows C library, which converts no moment before 1970. Earlier moments are
// converted 28 years (or a multiple) later, where the calendar repeats itself between 1901 and 2099 with
// the same weekdays and leap days, and moved back afterwards.
#include "core/texts/time_text.h"

namespace vell {
namespace {

constexpr int kCycleYears = 28;
constexpr std::time_t kCycleSeconds = 10227LL * 86400; // 28 years of 365.25 days

} // namespace

bool LocalTime(std::time_t moment, std::tm& local) {
    std::time_t cycles = moment < 0 ? (-moment + kCycleSeconds - 1) / kCycleSeconds : 0;
    std::time_t shifted = moment + cycles * kCycleSeconds;
    if (localtime_s(&local, &shifted) != 0)
        return false;
    local.tm_year -= static_cast<int>(cycles) * kCycleYears;
    return true;
}

std::time_t LocalMoment(std::tm& local) {
    // A time in 1970 may still lie before the first moment in UTC.
    int cycles = local.tm_year <= 70 ? (71 - local.tm_year + kCycleYears - 1) / kCycleYears : 0;
    local.tm_year += cycles * kCycleYears;
    std::time_t moment = mktime(&local);
    local.tm_year -= cycles * kCycleYears;
    return moment == -1 ? -1 : moment - cycles * kCycleSeconds;
}

} // namespace vell
