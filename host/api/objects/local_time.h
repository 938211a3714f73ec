// The local date and time of a moment, by the system's time zone.
#pragma once

#include <ctime>

namespace hostapi::objects {

// False when the system cannot give it.
bool LocalTime(std::time_t moment, std::tm& local);

} // namespace hostapi::objects
