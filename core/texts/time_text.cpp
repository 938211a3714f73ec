/*
 * Converts between time texts and numbers. ParseTimeToFixed reads "h:m:s[.fraction]" with
 * ScanDecimal through ScanField and ScanFraction into 16.16 fixed-point seconds. FormatTimeValue
 * turns ticks of a time scale into rounded milliseconds using integers only. FormatDateTime1904
 * and ParseDateTime1904 move between seconds since 1904 and "dd-mm-yyyy hh:mm:ss" by shifting by
 * kSeconds1904To1970 and converting through LocalTime and LocalMoment in the default time zone.
 * Failures answer -1 or a bounded-string status.
 */
#include "core/texts/time_text.h"

#include "core/texts/safe_strings.h"
#include "core/texts/text_scanning.h"

#include <ctime>

namespace vell {
namespace {

// Reads the fraction's digits as a decimal fraction, blanks allowed around them; false on any character
// other than digits and blanks.
bool ScanFraction(const char* position, double& fraction) {
    // The first digit weighs 0.1 and each further digit a tenth of the one before; "25" gives 0.2
    // + 0.05 = 0.25.
    fraction = 0;
    while (*position == ' ' || *position == '\t')
        ++position;
    double weight = 0.1;
    for (; *position >= '0' && *position <= '9'; ++position) {
        fraction += (*position - '0') * weight;
        weight /= 10;
    }
    // Blanks are allowed only after the digits, so a blank between digits leaves a digit unread
    // and the answer is false.
    while (*position == ' ' || *position == '\t')
        ++position;
    return *position == '\0';
}

// Reads one number and the separator behind it (skipped); false when the separator is not there.
bool ScanField(const char*& position, uint32_t& value, char separator) {
    // ScanDecimal also answers 0 at the end of the text, so the second check refuses a number
    // without its separator, such as "12".
    if (ScanDecimal(position, value, separator) != 0 || *position != separator)
        return false;
    ++position;
    return true;
}

// Reads at least one digit, at most nine, with nothing skipped.
bool ReadNumber(const char*& position, int& value) {
    int digits = 0;
    value = 0;
    // At most nine digits keep the value below 1,000,000,000, so an int cannot overflow. A tenth
    // digit makes the read fail.
    for (; *position >= '0' && *position <= '9' && digits < 9; ++position, ++digits)
        value = value * 10 + (*position - '0');
    return digits > 0 && !(*position >= '0' && *position <= '9');
}

bool Expect(const char*& position, char c) {
    if (*position != c)
        return false;
    ++position;
    return true;
}

} // namespace

Status ParseTimeToFixed(int32_t& fixedSeconds, const char* text) {
    const char* position = text;
    uint32_t hours = 0;
    uint32_t minutes = 0;
    uint32_t seconds = 0;
    // Hours and minutes must each be followed by ":".
    if (position == nullptr || !ScanField(position, hours, ':') || !ScanField(position, minutes, ':'))
        return -1;
    // With "." as the terminator, the position stops on the dot or at the end, and the fraction is
    // only read in the first case.
    if (ScanDecimal(position, seconds, '.') != 0)
        return -1;
    double fraction = 0;
    if (*position == '.' && !ScanFraction(position + 1, fraction))
        return -1;
    // For "1:02:03.5" the total is 3723.5 seconds, which becomes 244,023,296 in 16.16 fixed point.
    double total = (static_cast<double>(hours) * 60 + minutes) * 60 + seconds + fraction;
    double fixed = total * 65536;
    // All fields are unsigned, so only the upper bound needs checking, and it is checked before
    // the cast can overflow. From 32768 seconds (9:06:08) on, the result saturates.
    fixedSeconds = fixed >= 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(fixed);
    return 0;
}

Status FormatTimeValue(int64_t value, int32_t timeScale, char* buffer, size_t size) {
    if (timeScale <= 0) {
        // The empty text is written only into a buffer whose size SafeStrPrintf would itself
        // accept.
        if (buffer != nullptr && size > 0 && size <= kStrMaxSize)
            buffer[0] = '\0';
        return err::kStrInvalidArgument;
    }
    bool negative = value < 0;
    // Negating in unsigned arithmetic gives the magnitude of INT64_MIN as well.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    uint64_t scale = static_cast<uint64_t>(timeScale);
    // Whole milliseconds, rounded half up, computed in integers so that the rounding carries.
    uint64_t remainder = magnitude % scale;
    // The remainder is rounded half up in exact integers. With scale 3 and value 2, (4000 + 3) / 6
    // = 667 ms. With scale 48000 and value 47999, the result is 1000 ms, which carries into 1
    // second.
    uint64_t milliseconds = (magnitude / scale) * 1000 + (remainder * 2000 + scale) / (2 * scale);
    uint64_t totalSeconds = milliseconds / 1000;
    // The hours are not wrapped, so more than 999 hours simply take more digits.
    return SafeStrPrintf(buffer, size, "%s%03llu:%02llu:%02llu.%03llu", negative ? "-" : "",
                         static_cast<unsigned long long>(totalSeconds / 3600),
                         static_cast<unsigned long long>(totalSeconds / 60 % 60),
                         static_cast<unsigned long long>(totalSeconds % 60),
                         static_cast<unsigned long long>(milliseconds % 1000));
}

Status FormatDateTime1904(uint32_t seconds, char* buffer, size_t size) {
    // Moments before 1970 give a negative time_t.
    time_t moment = static_cast<time_t>(static_cast<int64_t>(seconds) - kSeconds1904To1970);
    std::tm local{};
    // When the moment cannot be converted, the text "00-00-0000 00:00:00" is written with the same
    // format.
    if (!LocalTime(moment, local))
        return SafeStrPrintf(buffer, size, "%2.2d-%2.2d-%4.4d %2.2d:%2.2d:%2.2d", 0, 0, 0, 0, 0, 0);
    return SafeStrPrintf(buffer, size, "%2.2d-%2.2d-%4.4d %2.2d:%2.2d:%2.2d", local.tm_mday, local.tm_mon + 1,
                         local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

Status ParseDateTime1904(uint32_t& seconds, const char* text) {
    const char* position = text;
    int day, month, year, hour, minute, second;
    if (position == nullptr)
        return -1;
    while (*position == ' ')
        ++position;
    // Each date number must end exactly at its separator, and the year must be followed by a
    // blank.
    if (!ReadNumber(position, day) || !Expect(position, '-') || !ReadNumber(position, month) ||
        !Expect(position, '-') || !ReadNumber(position, year) || *position != ' ')
        return -1;
    while (*position == ' ')
        ++position;
    if (!ReadNumber(position, hour) || !Expect(position, ':') || !ReadNumber(position, minute) ||
        !Expect(position, ':') || !ReadNumber(position, second))
        return -1;
    while (*position == ' ')
        ++position;
    // The year range is only a first filter; the check on seconds since 1904 below decides the
    // exact limits.
    if (*position != '\0' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || year < 1903 || year > 2041)
        return -1;

    struct tm local {};
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide whether daylight saving time applies.
    local.tm_isdst = -1;
    std::time_t moment = LocalMoment(local);
    // mktime moves a day that does not exist (the 31st of April) into the next month.
    if (local.tm_mday != day || local.tm_mon != month - 1)
        return -1;
    int64_t since1904 = static_cast<int64_t>(moment) + kSeconds1904To1970;
    // Seconds since 1904 must fit in 32 unsigned bits.
    if (since1904 < 0 || since1904 > 0xFFFFFFFFll)
        return -1;
    seconds = static_cast<uint32_t>(since1904);
    return 0;
}

} // namespace vell
