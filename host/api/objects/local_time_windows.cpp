/*
 * Converts a moment to local calendar time, reporting failure through localtime_s's result.
 */
#include "objects/local_time.h"

namespace hostapi::objects {

bool LocalTime(std::time_t moment, std::tm& local) {
    return localtime_s(&local, &moment) == 0;
}

} // namespace hostapi::objects
