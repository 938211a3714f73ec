// The host's date and time: a day number and a time of day. Day 1 is 0001-01-01 in the proleptic
// Gregorian calendar, and seconds since the epoch count from 0001-01-01 00:00:00. Dates run from
// 0001-01-01 to 9999-12-31. The time is kept in microseconds since midnight; a time value on its own
// (a duration, "30:00:00") may exceed a day, but is never negative.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct HostDateTime {
    int64_t days = 1;
    int64_t microseconds = 0;

    bool operator==(const HostDateTime&) const = default;
};

namespace hostapi::objects {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kMicrosecondsPerDay = 86400 * kMicrosecondsPerSecond;
// The time part's limit: hours must fit in 32 bits.
constexpr int64_t kMaxMicroseconds = int64_t{0x7FFFFFFF} * 3600 * kMicrosecondsPerSecond;

struct CivilDate {
    int64_t year;
    int32_t month; // 1..12
    int32_t day;   // 1..31
};

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day);
CivilDate CivilFromDays(int64_t days);
bool IsValidDay(int64_t days);
bool IsLeapYear(int64_t year);

// A date and time read from a text: a date "M/D/YYYY" or "YYYY-MM-DD", optionally followed by a time
// "H:MM[:SS[.ffffff]]", or a time alone. Blanks around the parts are allowed.
struct ParsedDateTime {
    std::optional<int64_t> days;
    std::optional<int64_t> microseconds;
};
std::optional<ParsedDateTime> ParseDateTime(std::u16string_view text);

// The texts of a date ("M/D/YYYY"), a time ("H:MM:SS", with up to six fraction digits when there are
// any) and a timestamp (the two separated by a blank).
std::string FormatDate(const HostDateTime& value);
std::string FormatTime(const HostDateTime& value);
std::string FormatTimeStamp(const HostDateTime& value);

} // namespace hostapi::objects
