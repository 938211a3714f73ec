// Time and date texts of the information lists: durations as "hhh:mm:ss.mmm", fixed-point seconds from
// "h:m:s[.fraction]", and moments given in seconds since 1904-01-01 as "dd-mm-yyyy hh:mm:ss" in the
// default time zone.
#pragma once

#include "base/status.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace vell {

// Seconds since 1904-01-01 00:00:00 of 1970-01-01 00:00:00.
inline constexpr int64_t kSeconds1904To1970 = 2082844800;

// Reads "h:m:s" with an optional "." and fraction (blanks allowed around each number) into 16.16
// fixed-point seconds, saturated at 0x7FFFFFFF. Answers 0, or -1 when a separator is missing or a
// character is wrong.
Status ParseTimeToFixed(int32_t& fixedSeconds, const char* text);

// value / timeScale seconds as "%03d:%02d:%02d.%03d" of hours, minutes, seconds and milliseconds,
// rounded to the millisecond (a rounding up to 1000 ms carries into the seconds). A negative value is
// written with a leading "-". Answers the bounded-string status; err::kStrInvalidArgument for a time scale
// of 0 or less.
Status FormatTimeValue(int64_t value, int32_t timeScale, char* buffer, size_t size);

// The moment in the default time zone; false when it cannot be converted.
bool LocalTime(std::time_t moment, std::tm& local);
// The moment of a time in the default time zone, normalising the fields as mktime does; -1 when it
// cannot be converted.
std::time_t LocalMoment(std::tm& local);

// "dd-mm-yyyy hh:mm:ss" of the moment in the default time zone; all fields 0 when the moment cannot be
// converted. Answers the bounded-string status.
Status FormatDateTime1904(uint32_t seconds, char* buffer, size_t size);

// The reverse of FormatDateTime1904: day, month and year separated by "-", blanks, then hour, minute and
// second separated by ":". Answers 0, or -1 for a malformed text, a date that does not exist, or a
// moment outside 1904 to 2040 that seconds since 1904 cannot hold.
Status ParseDateTime1904(uint32_t& seconds, const char* text);

} // namespace vell
