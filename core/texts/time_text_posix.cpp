/*
 * Converts between moments and local calendar time with the POSIX localtime_r and mktime.
 */
#include "core/texts/time_text.h"

namespace vell {

bool LocalTime(std::time_t moment, std::tm& local) {
    return localtime_r(&moment, &local) != nullptr;
}

std::time_t LocalMoment(std::tm& local) {
    return mktime(&local);
}

} // namespace vell
