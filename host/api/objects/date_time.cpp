// The FM_ operations of DateTime, and the calendar arithmetic, parsing and formatting that Data
// shares.
#include "objects/date_time.h"

#include "hostapi/fm_api.h"
#include "hostapi/status.h"
#include "objects/boundary.h"
#include "objects/fix_pt.h"
#include "objects/local_time.h"
#include "objects/text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace hostapi::objects {

namespace {

// Day numbers of the calendar arithmetic below count from 1970-01-01; ours from 0001-01-01 as day 1.
constexpr int64_t kEpochOffset = 719163;
// The day number of 9999-12-31 in this numbering, 3652059; IsValidDay uses it as the upper bound.
const int64_t kLastDay = DaysFromCivil(9999, 12, 31);

// Division rounded toward negative infinity, unlike C++ '/', which truncates toward zero:
// FloorDiv(-1, 400) is -1 where -1 / 400 is 0. Years at or below 0 reach DaysFromCivil from
// January and February of year 1 and from NormalizedDay.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Reads an unsigned decimal number of at most maxDigits digits at text[i].
std::optional<int64_t> ReadNumber(std::u16string_view text, size_t& i, size_t maxDigits) {
    // i advances past each digit read, and may be left partway on failure, which is why ReadDate
    // works on a copy. Leading zeros count as digits, so "00012" with maxDigits 4 fails.
    int64_t value = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        if (++digits > maxDigits) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - u'0');
        ++i;
    }
    // No digit at all is a failure, not zero, so "/5/2024" does not read a month.
    return digits == 0 ? std::nullopt : std::optional(value);
}

void SkipBlanks(std::u16string_view text, size_t& i) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
}

bool Expect(std::u16string_view text, size_t& i, char16_t c) {
    if (i < text.size() && text[i] == c) {
        ++i;
        return true;
    }
    return false;
}

int32_t DaysInMonth(int64_t year, int32_t month) {
    static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12 to index kDays; ValidDate checks the month before it calls this.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<int64_t> ValidDate(int64_t year, int64_t month, int64_t day) {
    // The || chain stops at a bad month before DaysInMonth is called, so month 13 never indexes
    // past kDays. Example: 2/29/2023 fails because DaysInMonth(2023, 2) is 28.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, static_cast<int32_t>(month))) {
        return std::nullopt;
    }
    return DaysFromCivil(year, static_cast<int32_t>(month), static_cast<int32_t>(day));
}

// "M/D/YYYY" or "YYYY-MM-DD" at text[i].
std::optional<int64_t> ReadDate(std::u16string_view text, size_t& i) {
    // Parsing on the copy j leaves i unmoved when no date is found. For "12:30", 12 is read,
    // neither '/' nor '-' follows, and ParseDateTime then reads the same text as a time.
    size_t j = i;
    auto first = ReadNumber(text, j, 4);
    if (!first) {
        return std::nullopt;
    }
    std::optional<int64_t> days;
    // In M/D/YYYY the first number is the month, read with up to 4 digits; ValidDate rejects any
    // value above 12.
    if (Expect(text, j, u'/')) {
        auto day = ReadNumber(text, j, 2);
        if (!day || !Expect(text, j, u'/')) {
            return std::nullopt;
        }
        auto year = ReadNumber(text, j, 4);
        days = year ? ValidDate(*year, *first, *day) : std::nullopt;
    } else if (Expect(text, j, u'-')) {
        auto month = ReadNumber(text, j, 2);
        if (!month || !Expect(text, j, u'-')) {
            return std::nullopt;
        }
        auto day = ReadNumber(text, j, 2);
        days = day ? ValidDate(*first, *month, *day) : std::nullopt;
    }
    if (days) {
        i = j;
    }
    return days;
}

// "H:MM[:SS[.ffffff]]" at text[i]; hours may exceed a day when the time stands alone.
std::optional<int64_t> ReadTime(std::u16string_view text, size_t& i, bool withinDay) {
    // After a date, hours take at most 2 digits and must be 0..23. A time alone is a duration and
    // may have up to 9 digits of hours. On failure i is left mid-text, but ParseDateTime then
    // rejects the whole text anyway.
    auto hours = ReadNumber(text, i, withinDay ? 2 : 9);
    if (!hours || !Expect(text, i, u':')) {
        return std::nullopt;
    }
    auto minutes = ReadNumber(text, i, 2);
    if (!minutes || *minutes > 59 || (withinDay && *hours > 23)) {
        return std::nullopt;
    }
    int64_t seconds = 0;
    int64_t fraction = 0;
    if (Expect(text, i, u':')) {
        auto s = ReadNumber(text, i, 2);
        if (!s || *s > 59) {
            return std::nullopt;
        }
        seconds = *s;
        if (Expect(text, i, u'.')) {
            // Each fraction digit fills the next smaller place: ".5" gives 500000 and ".1234567"
            // gives 123456. Digits past the sixth are consumed but dropped, not rounded.
            int64_t scale = kMicrosecondsPerSecond;
            size_t digits = 0;
            while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
                if (digits++ < 6) {
                    scale /= 10;
                    fraction += (text[i] - u'0') * scale;
                }
                ++i;
            }
        }
    }
    // Example: "1:02:03.5" gives ((1 * 60 + 2) * 60 + 3) * 1000000 + 500000 = 3723500000.
    return ((*hours * 60 + *minutes) * 60 + seconds) * kMicrosecondsPerSecond + fraction;
}

// Microseconds from a number of seconds; nullopt outside [0, limit].
std::optional<int64_t> MicrosecondsFrom(const Decimal& seconds, int64_t limit) {
    // The seconds are rounded to whole microseconds before the range check, so 0.0000004 s becomes
    // 0 and passes.
    const Decimal micro = (seconds * Decimal::FromInteger(kMicrosecondsPerSecond)).RoundedTo(0);
    if (micro.IsNegative() || micro.Compare(Decimal::FromInteger(limit)) > 0) {
        return std::nullopt;
    }
    // The rounded Decimal is turned into an integer through its decimal text.
    return std::stoll(micro.ToString());
}

Decimal SecondsFrom(int64_t microseconds) {
    // Six places are enough to hold every microsecond exactly: 1500000 gives 1.5.
    return *Decimal::FromInteger(microseconds).DividedBy(Decimal::FromInteger(kMicrosecondsPerSecond), 6);
}

std::string FormatFraction(int64_t microseconds) {
    // Zero-padding to six digits keeps leading zeros before trailing zeros are stripped: 500000
    // gives ".5" and 120 gives ".00012". The fraction is nonzero here, so stripping stops before
    // the '.'.
    const int64_t fraction = microseconds % kMicrosecondsPerSecond;
    if (fraction == 0) {
        return "";
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(fraction));
    std::string text = std::string(".") + digits;
    while (text.back() == '0') {
        text.pop_back();
    }
    return text;
}

} // namespace

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) {
    // Counting the year from March puts the leap day at its end, so every month's start within the
    // year is fixed.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, 146097 days; yoe is the year within it, 0..399.
    const int64_t era = FloorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    // The day of the March-based year; (153 * m + 2) / 5 gives the month starting days 0, 31, 61,
    // ... from March on.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 shifts from 0000-03-01 to 1970-01-01, and kEpochOffset then shifts to day 1 =
    // 0001-01-01. Example: 0001-01-01 gives year 0, doy 306, doe 306, and 306 - 719468 + 719163 =
    // 1.
    return era * 146097 + doe - 719468 + kEpochOffset;
}

CivilDate CivilFromDays(int64_t days) {
    // The reverse of DaysFromCivil: z counts days from 0000-03-01, and doe is the day within the
    // 400-year era, 0..146096.
    const int64_t z = days - kEpochOffset + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Subtracting the leap days that fall at 4-, 100- and 400-year points lets a plain / 365 find
    // the year of the era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so one is added back for them.
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool IsValidDay(int64_t days) {
    return days >= 1 && days <= kLastDay;
}

bool IsLeapYear(int64_t year) {
    // Example: 1900 is not a leap year, but 2000 and 2024 are.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::optional<ParsedDateTime> ParseDateTime(std::u16string_view text) {
    ParsedDateTime parsed;
    size_t i = 0;
    SkipBlanks(text, i);
    parsed.days = ReadDate(text, i);
    SkipBlanks(text, i);
    if (i < text.size()) {
        // A date sets withinDay, so "1/2/2024 24:00" is rejected while "24:00" alone is a valid
        // 24-hour duration.
        parsed.microseconds = ReadTime(text, i, parsed.days.has_value());
        if (!parsed.microseconds) {
            return std::nullopt;
        }
        SkipBlanks(text, i);
    }
    // Trailing text such as "1:30pm" is rejected, and so is a text that is empty or holds only
    // blanks.
    if (i != text.size() || (!parsed.days && !parsed.microseconds)) {
        return std::nullopt;
    }
    return parsed;
}

std::string FormatDate(const HostDateTime& value) {
    const CivilDate date = CivilFromDays(value.days);
    char text[32];
    // Month and day are not padded and the year is padded to four digits: day 1 prints "1/1/0001".
    std::snprintf(text, sizeof text, "%d/%d/%04lld", date.month, date.day, static_cast<long long>(date.year));
    return text;
}

std::string FormatTime(const HostDateTime& value) {
    const int64_t seconds = value.microseconds / kMicrosecondsPerSecond;
    char text[48];
    // Hours are not wrapped at 24, so a duration of 30 hours prints "30:00:00".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text + FormatFraction(value.microseconds);
}

std::string FormatTimeStamp(const HostDateTime& value) {
    return FormatDate(value) + " " + FormatTime(value);
}

} // namespace hostapi::objects

using namespace hostapi::objects;

namespace {

HostDateTime* NewFromText(std::u16string_view text) {
    auto parsed = ParseDateTime(text);
    if (!parsed) {
        throw InvalidArgument("not a date or time");
    }
    HostDateTime value;
    // A time alone gets day 1, and a date alone gets midnight.
    value.days = parsed->days.value_or(1);
    value.microseconds = parsed->microseconds.value_or(0);
    return NewObject<HostDateTime>(value);
}

int16_t SetDayNumber(HostDateTime& value, int64_t days) {
    // On failure value is left unchanged.
    if (!IsValidDay(days)) {
        return kHostStatusOutOfRange;
    }
    value.days = days;
    return kHostStatusNoError;
}

// The day of month day of month month of year, rolling over months and days out of range.
std::optional<int64_t> NormalizedDay(int64_t year, int64_t month, int64_t day) {
    const int64_t monthIndex = month - 1;
    // Months beyond 1..12 are carried into the year with floor division. Month 13 gives monthIndex
    // 12, so one year later in January. Month 0 gives -((11 + 1) / 12), so one year earlier in
    // December.
    year += monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const int64_t m = ((monthIndex % 12) + 12) % 12 + 1;
    // This is only a wide bound on the carried year; SetDayNumber later checks the real date
    // range.
    if (year < -100000 || year > 100000) {
        return std::nullopt;
    }
    // The day is added to the first of the month, so day 0 is the last day of the month before and
    // day 32 of January is February 1.
    return DaysFromCivil(year, static_cast<int32_t>(m), 1) + day - 1;
}

int16_t SetTimeOfDay(HostDateTime& value, std::optional<int64_t> microseconds) {
    // A missing time leaves value unchanged.
    if (!microseconds) {
        return kHostStatusOutOfRange;
    }
    value.microseconds = *microseconds;
    return kHostStatusNoError;
}

} // namespace

HostDateTime* FM_DateTime_Constructor1(HostExceptionRecord* err) {
    return Guarded<HostDateTime*>(err, nullptr, [] { return NewObject<HostDateTime>(); });
}

// Reads a date text (see ParseDateTime); a text that is no date or time sets error 2.
HostDateTime* FM_DateTime_Constructor2(const uint16_t* dateString, uint32_t dateLength, const HostLocale*,
                                       HostExceptionRecord* err) {
    return Guarded<HostDateTime*>(err, nullptr, [&] {
        // dateString is checked only when there are units to read; with length 0 the empty view
        // fails ParseDateTime.
        if (dateLength > 0) {
            Need(dateString);
        }
        return NewFromText(std::u16string_view(reinterpret_cast<const char16_t*>(dateString), dateLength));
    });
}

HostDateTime* FM_DateTime_Constructor3(const HostText* dateText, const HostLocale*,
                                       HostExceptionRecord* err) {
    return Guarded<HostDateTime*>(err, nullptr, [&] { return NewFromText(Need(dateText).units); });
}

bool FM_DateTime_operatorEQ(const HostDateTime* self, const HostDateTime* that, HostExceptionRecord* err) {
    // The defaulted == compares both days and microseconds, so equal dates at different times are
    // unequal.
    return Guarded(err, false, [&] { return Need(self) == Need(that); });
}

bool FM_DateTime_operatorNE(const HostDateTime* self, const HostDateTime* that, HostExceptionRecord* err) {
    return Guarded(err, false, [&] { return !(Need(self) == Need(that)); });
}

bool FM_DateTime_IsLeapYear(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, false,
                 [](const HostDateTime& v) { return IsLeapYear(CivilFromDays(v.days).year); });
}

// 1 for Sunday to 7 for Saturday (0001-01-01 was a Monday).
int16_t FM_DateTime_DayOfWeek(const HostDateTime* self, HostExceptionRecord* err) {
    // Example: day 1, a Monday, gives 1 % 7 + 1 = 2; day 7 gives 0 + 1 = 1, Sunday.
    return Query(self, err, int16_t{0}, [](const HostDateTime& v) { return ((v.days % 7) + 7) % 7 + 1; });
}

int16_t FM_DateTime_DayOfYear(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int16_t{0}, [](const HostDateTime& v) {
        // Example: January 1 of any year gives 1.
        return v.days - DaysFromCivil(CivilFromDays(v.days).year, 1, 1) + 1;
    });
}

// Weeks start on Sunday; week 1 is the week that holds January 1.
int16_t FM_DateTime_WeekOfYear(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int16_t{0}, [](const HostDateTime& v) {
        const int64_t january1 = DaysFromCivil(CivilFromDays(v.days).year, 1, 1);
        const int64_t weekdayOfJanuary1 = ((january1 % 7) + 7) % 7 + 1;
        // Adding January 1's weekday - 1 counts the days before it in its Sunday-based week. With
        // January 1 on a Saturday (7), January 1 is week 1 and Sunday January 2 is week 2.
        return (v.days - january1 + weekdayOfJanuary1 - 1) / 7 + 1;
    });
}

// The local date and time.
void FM_DateTime_Now(HostDateTime* self, HostExceptionRecord* err) {
    Update(self, err, [](HostDateTime& v) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        // The body throws if LocalTime fails, so the date and time are left unchanged.
        if (!LocalTime(seconds, local)) {
            throw InvalidArgument("no local time");
        }
        // The sub-second part comes from the clock itself, since std::tm holds only whole seconds;
        // it is negative for instants before 1970, hence the guard below.
        const auto micro =
            std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
            kMicrosecondsPerSecond;
        v.days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        v.microseconds =
            ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * kMicrosecondsPerSecond +
            (micro < 0 ? 0 : micro);
    });
}

void FM_DateTime_SetDate(HostDateTime* self, const HostDateTime* dateData, HostExceptionRecord* err) {
    // Only the day is copied; the time of self is kept.
    Update(self, err, [&](HostDateTime& v) { v.days = Need(dateData).days; });
}

// Months and days out of range roll over (month 13 is January of the next year, day 0 the last day of
// the month before); a date outside 0001-01-01 to 9999-12-31 answers kHostStatusOutOfRange.
int16_t FM_DateTime_SetNormalizedDate1(HostDateTime* self, int16_t month, int16_t day, int16_t year,
                                       HostExceptionRecord* err) {
    // kHostStatusInvalid is the fallback when the body throws; range failures answer
    // kHostStatusOutOfRange instead.
    return Guarded(err, int16_t{kHostStatusInvalid}, [&] {
        auto days = NormalizedDay(year, month, day);
        return days ? SetDayNumber(Need(self), *days) : int16_t{kHostStatusOutOfRange};
    });
}

int16_t FM_DateTime_SetNormalizedDate2(HostDateTime* self, const HostFixPt* year, const HostFixPt* month,
                                       const HostFixPt* day, HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&] {
        auto days =
            NormalizedDay(Need(year).value.ToInt32(), Need(month).value.ToInt32(), Need(day).value.ToInt32());
        return days ? SetDayNumber(Need(self), *days) : int16_t{kHostStatusOutOfRange};
    });
}

// days uses this numbering, day 1 = 0001-01-01, not a count from 1970.
void FM_DateTime_SetDaysSinceEpoch(HostDateTime* self, int64_t days, HostExceptionRecord* err) {
    Update(self, err, [&](HostDateTime& v) {
        if (SetDayNumber(v, days) != kHostStatusNoError) {
            throw InvalidArgument("day out of range");
        }
    });
}

void FM_DateTime_SetTime(HostDateTime* self, const HostDateTime* timeData, HostExceptionRecord* err) {
    Update(self, err, [&](HostDateTime& v) { v.microseconds = Need(timeData).microseconds; });
}

// Minutes, seconds and microseconds out of range roll over into the larger units; a negative time or
// one of more than 2^31 - 1 hours answers kHostStatusOutOfRange.
int16_t FM_DateTime_SetNormalizedTime1(HostDateTime* self, int64_t hour, int16_t minute, int16_t sec,
                                       int32_t usec, HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&] {
        HostDateTime& v = Need(self);
        // Bounding hour to 2^31 - 1 keeps hour * 3600 * 1000000, about 7.7e18, inside int64.
        if (hour < -int64_t{0x7FFFFFFF} || hour > int64_t{0x7FFFFFFF}) {
            return int16_t{kHostStatusOutOfRange};
        }
        // Lower units carry in either direction: hour 1, minute 90 gives 2:30:00, and hour 2,
        // minute -30 gives 1:30:00.
        const int64_t total = ((hour * 60 + minute) * 60 + sec) * kMicrosecondsPerSecond + usec;
        return SetTimeOfDay(v, total < 0 || total > kMaxMicroseconds ? std::nullopt : std::optional(total));
    });
}

int16_t FM_DateTime_SetNormalizedTime2(HostDateTime* self, const HostFixPt* hour, const HostFixPt* minute,
                                       const HostFixPt* sec, HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&] {
        // The sum is computed in Decimal, so fractional hours work: hour 1.5 gives 5400 seconds.
        const Decimal seconds = (Need(hour).value * Decimal::FromInteger(3600)) +
                                (Need(minute).value * Decimal::FromInteger(60)) + Need(sec).value;
        return SetTimeOfDay(Need(self), MicrosecondsFrom(seconds, kMaxMicroseconds));
    });
}

void FM_DateTime_SetSecsSinceMidnight(HostDateTime* self, const HostFixPt* secs, HostExceptionRecord* err) {
    Update(self, err, [&](HostDateTime& v) {
        // The result may exceed a day, up to kMaxMicroseconds, because a time may be a duration.
        if (SetTimeOfDay(v, MicrosecondsFrom(Need(secs).value, kMaxMicroseconds)) != kHostStatusNoError) {
            throw InvalidArgument("time out of range");
        }
    });
}

void FM_DateTime_SetSecondsSinceEpoch(HostDateTime* self, const HostFixPt* seconds,
                                      HostExceptionRecord* err) {
    Update(self, err, [&](HostDateTime& v) {
        auto micro =
            MicrosecondsFrom(Need(seconds).value, (kLastDay * 86400 + 86399) * kMicrosecondsPerSecond);
        if (!micro) {
            throw InvalidArgument("timestamp out of range");
        }
        // Day 1 starts at second 0, so the day number is the count of whole days + 1: 86400.5 s
        // gives day 2 and 500000 microseconds.
        v.days = *micro / kMicrosecondsPerDay + 1;
        v.microseconds = *micro % kMicrosecondsPerDay;
    });
}

int16_t FM_DateTime_GetYear(const HostDateTime* self, HostExceptionRecord* err) {
    // The year is 1..9999 for valid days, so it fits the int16_t result.
    return Query(self, err, int16_t{0}, [](const HostDateTime& v) { return CivilFromDays(v.days).year; });
}

int16_t FM_DateTime_GetMonth(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int16_t{0}, [](const HostDateTime& v) { return CivilFromDays(v.days).month; });
}

int16_t FM_DateTime_GetDay(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int16_t{0}, [](const HostDateTime& v) { return CivilFromDays(v.days).day; });
}

int32_t FM_DateTime_GetDaysSinceEpoch(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int32_t{0}, [](const HostDateTime& v) { return v.days; });
}

int32_t FM_DateTime_GetHour(const HostDateTime* self, HostExceptionRecord* err) {
    // Durations can give more than 23 hours.
    return Query(self, err, int32_t{0},
                 [](const HostDateTime& v) { return v.microseconds / (3600 * kMicrosecondsPerSecond); });
}

int16_t FM_DateTime_GetMinute(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int16_t{0},
                 [](const HostDateTime& v) { return v.microseconds / (60 * kMicrosecondsPerSecond) % 60; });
}

int16_t FM_DateTime_GetSec(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int16_t{0},
                 [](const HostDateTime& v) { return v.microseconds / kMicrosecondsPerSecond % 60; });
}

int32_t FM_DateTime_GetUSec(const HostDateTime* self, HostExceptionRecord* err) {
    return Query(self, err, int32_t{0},
                 [](const HostDateTime& v) { return v.microseconds % kMicrosecondsPerSecond; });
}

// The seconds of the minute with their fraction ("30.5").
void FM_DateTime_GetSeconds(const HostDateTime* self, HostFixPt* results, HostExceptionRecord* err) {
    GuardedVoid(err, [&] {
        // Only the seconds within the current minute are kept: a time of 90.5 s gives 30.5.
        Need(results).value = SecondsFrom(Need(self).microseconds % (60 * kMicrosecondsPerSecond));
    });
}

void FM_DateTime_GetSecsSinceMidnight(const HostDateTime* self, HostFixPt* results,
                                      HostExceptionRecord* err) {
    GuardedVoid(err, [&] { Need(results).value = SecondsFrom(Need(self).microseconds); });
}

void FM_DateTime_GetSecondsSinceEpoch(const HostDateTime* self, HostFixPt* results,
                                      HostExceptionRecord* err) {
    GuardedVoid(err, [&] {
        const HostDateTime& v = Need(self);
        // Day 1 starts at 0 seconds, hence days - 1: day 2 at 12:00 gives 86400 + 43200 = 129600.
        Need(results).value = Decimal::FromInteger((v.days - 1) * 86400) + SecondsFrom(v.microseconds);
    });
}

void FM_DateTime_Delete(HostDateTime* self, HostExceptionRecord*) {
    // err is not used.
    DeleteObject(self);
}
