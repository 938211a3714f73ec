/*
 * These tests check host::DateTime against fixed calendar facts. Day 1 is 0001-01-01, and the last
 * allowed day, 3652059, falls in year 9999. Normalized setters roll overflowing months, days and
 * time parts forward or back, and refuse results outside that range without changing the value.
 * Seconds since the epoch round-trip through FixPt. Texts in m/d/y or ISO form, with or without a
 * time, are parsed. TextOf turns a FixPt into its decimal text, so numeric results can be compared
 * exactly as strings.
 */
#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Goes through host::Data so that a FixPt is compared by its exact decimal text rather than
// through a double, e.g. "2.5" or "63844761600".
std::string TextOf(host::ConstFixPtRef number) {
    host::Data data;
    data.SetAsNumber(number);
    return data.GetAsText().ToUTF8();
}

TEST(DateTime, DayOneIsTheFirstOfJanuaryOfYearOne) {
    host::DateTime epoch;
    EXPECT_EQ(epoch.GetDaysSinceEpoch(), 1);
    EXPECT_EQ(epoch.GetYear(), 1);
    EXPECT_EQ(epoch.GetMonth(), 1);
    EXPECT_EQ(epoch.GetDay(), 1);
    EXPECT_EQ(epoch.DayOfWeek(), 2); // a Monday; 1 is Sunday

    host::DateTime leapDay;
    leapDay.SetDaysSinceEpoch(738945);
    EXPECT_EQ(leapDay.GetYear(), 2024);
    EXPECT_EQ(leapDay.GetMonth(), 2);
    EXPECT_EQ(leapDay.GetDay(), 29);
    EXPECT_EQ(leapDay.DayOfWeek(), 5); // Thursday
    EXPECT_EQ(leapDay.DayOfYear(), 60);
    EXPECT_TRUE(leapDay.IsLeapYear());

    host::FixPt seconds;
    leapDay.GetSecondsSinceEpoch(seconds);
    // Day 1 starts at second 0, so day 738945 starts at (738945 - 1) × 86400 = 63844761600
    // seconds.
    EXPECT_EQ(TextOf(seconds), std::to_string((738945LL - 1) * 86400));
}

TEST(DateTime, SetNormalizedDateRollsOverMonthsAndDays) {
    struct Case {
        int16_t month, day, year;
        int16_t expectedYear, expectedMonth, expectedDay;
    };
    // Each case traces a rollover. 2/30/2023 passes the 28 days of February to reach March 2.
    // Month 13 is January of the next year. Day 0 is the last day of the previous month. Month 0
    // is December of the previous year. Month -11 of 2024 counts back from that December to
    // January 2023. Day -1 of March 2024 is February 28, since day 0 is the 29th. Day 366 of
    // January in leap 2024 is December 31.
    for (const auto& c :
         {Case{2, 30, 2023, 2023, 3, 2}, Case{13, 1, 2023, 2024, 1, 1}, Case{1, 0, 2024, 2023, 12, 31},
          Case{0, 15, 2024, 2023, 12, 15}, Case{-11, 1, 2024, 2023, 1, 1}, Case{3, -1, 2024, 2024, 2, 28},
          Case{1, 366, 2024, 2024, 12, 31}}) {
        host::DateTime date;
        EXPECT_EQ(date.SetNormalizedDate(c.month, c.day, c.year), kHostStatusNoError);
        EXPECT_EQ(date.GetYear(), c.expectedYear) << c.month << "/" << c.day << "/" << c.year;
        EXPECT_EQ(date.GetMonth(), c.expectedMonth) << c.month << "/" << c.day << "/" << c.year;
        EXPECT_EQ(date.GetDay(), c.expectedDay) << c.month << "/" << c.day << "/" << c.year;
    }

    host::DateTime date;
    date.SetNormalizedDate(6, 15, 2020);
    // A date before day 1 or after year 9999 is refused with a status rather than an exception,
    // and the prior value stays.
    EXPECT_EQ(date.SetNormalizedDate(1, 0, 1), kHostStatusOutOfRange); // 0000-12-31
    EXPECT_EQ(date.SetNormalizedDate(13, 1, 9999), kHostStatusOutOfRange);
    EXPECT_EQ(date.GetYear(), 2020); // unchanged
    // SetDaysSinceEpoch accepts only 1 through 3652059 and throws outside that range.
    EXPECT_THROW(date.SetDaysSinceEpoch(0), host::HostError);
    EXPECT_THROW(date.SetDaysSinceEpoch(3652060), host::HostError);
    date.SetDaysSinceEpoch(3652059);
    EXPECT_EQ(date.GetYear(), 9999);

    // The FixPt overload takes year, month, day, unlike the int16 overload's month, day, year;
    // month 14 of 2024 is February 2025.
    EXPECT_EQ(date.SetNormalizedDate(host::FixPt(2024), host::FixPt(14), host::FixPt(1)), kHostStatusNoError);
    EXPECT_EQ(date.GetYear(), 2025);
    EXPECT_EQ(date.GetMonth(), 2);
}

TEST(DateTime, SetNormalizedTimeRollsOverAndKeepsTheDate) {
    host::DateTime value;
    value.SetDaysSinceEpoch(738945);
    // The 61 seconds carry one minute, giving 02:00:01, and the extra 1.5 s gives 02:00:02.5. The
    // day count does not move.
    EXPECT_EQ(value.SetNormalizedTime(1, 59, 61, 1500000), kHostStatusNoError); // 01:59:61 + 1.5 s
    EXPECT_EQ(value.GetHour(), 2);
    EXPECT_EQ(value.GetMinute(), 0);
    EXPECT_EQ(value.GetSec(), 2);
    EXPECT_EQ(value.GetUSec(), 500000);
    EXPECT_EQ(value.GetDaysSinceEpoch(), 738945);

    host::FixPt seconds;
    value.GetSeconds(seconds);
    EXPECT_EQ(TextOf(seconds), "2.5");
    value.GetSecsSinceMidnight(seconds);
    // 2 × 3600 + 2.5 = 7202.5 seconds since midnight.
    EXPECT_EQ(TextOf(seconds), "7202.5");

    // Hours are not wrapped into days, so a time can hold a duration such as 30 hours.
    EXPECT_EQ(value.SetNormalizedTime(30, 0, 0), kHostStatusNoError); // a duration beyond a day
    EXPECT_EQ(value.GetHour(), 30);
    // A negative part is refused and leaves the previous time (hour 30) in place.
    EXPECT_EQ(value.SetNormalizedTime(0, -1, 0), kHostStatusOutOfRange);
    EXPECT_EQ(value.GetHour(), 30);

    host::FixPt hour(1);
    host::FixPt minute(90);
    host::FixPt second = host::FixPt::FromDouble(0.25);
    // 90 minutes carry one hour, giving 02:30:00.25.
    EXPECT_EQ(value.SetNormalizedTime(hour, minute, second), kHostStatusNoError);
    EXPECT_EQ(value.GetHour(), 2);
    EXPECT_EQ(value.GetMinute(), 30);
    EXPECT_EQ(value.GetUSec(), 250000);
}

TEST(DateTime, SecondsSinceEpochRoundTrip) {
    host::DateTime value;
    host::FixPt seconds;
    host::Data data;
    data.SetAsText("63844761601.75", host::Locale(), kNativeNumber); // 2024-02-29 00:00:01.75
    value.SetSecondsSinceEpoch(data.GetAsNumber());
    EXPECT_EQ(value.GetDaysSinceEpoch(), 738945);
    EXPECT_EQ(value.GetSec(), 1);
    EXPECT_EQ(value.GetUSec(), 750000);
    value.GetSecondsSinceEpoch(seconds);
    EXPECT_EQ(TextOf(seconds), "63844761601.75");

    host::FixPt negative(-1);
    // Negative second counts throw for both the epoch and the midnight setters.
    EXPECT_THROW(value.SetSecondsSinceEpoch(negative), host::HostError);
    EXPECT_THROW(value.SetSecsSinceMidnight(negative), host::HostError);
}

// Weeks begin on Sunday. With 2024-01-01 on a Monday, January 1–6 form week 1, Sunday January 7
// starts week 2, and December 31 falls in week 53.
TEST(DateTime, WeekOfYearCountsSundayWeeksFromTheWeekOfJanuaryFirst) {
    struct Case {
        int16_t month, day;
        int16_t week;
    };
    // 2024-01-01 was a Monday.
    for (const auto& c : {Case{1, 1, 1}, Case{1, 6, 1}, Case{1, 7, 2}, Case{1, 13, 2}, Case{12, 31, 53}}) {
        host::DateTime date;
        date.SetNormalizedDate(c.month, c.day, 2024);
        EXPECT_EQ(date.WeekOfYear(), c.week) << c.month << "/" << c.day;
    }
}

TEST(DateTime, ConstructorsReadDateTexts) {
    struct Case {
        const char16_t* text;
        int32_t days;
        int32_t hour, minute, second, usec;
    };
    // A text with only a time keeps day 1, and its hour may exceed 23 ("100:00:00"). A time after
    // a date must be a clock time, as the bad "2024-02-29 25:00" shows. Blanks around and between
    // parts are allowed.
    for (const auto& c : {Case{u"2/29/2024", 738945, 0, 0, 0, 0}, Case{u"2024-02-29", 738945, 0, 0, 0, 0},
                          Case{u" 2024-03-01  13:05 ", 738946, 13, 5, 0, 0},
                          Case{u"2/29/2024 9:08:07.25", 738945, 9, 8, 7, 250000},
                          Case{u"1:02:03", 1, 1, 2, 3, 0}, Case{u"100:00:00", 1, 100, 0, 0, 0}}) {
        host::DateTime value{std::u16string_view(c.text)};
        EXPECT_EQ(value.GetDaysSinceEpoch(), c.days);
        EXPECT_EQ(value.GetHour(), c.hour);
        EXPECT_EQ(value.GetMinute(), c.minute);
        EXPECT_EQ(value.GetSec(), c.second);
        EXPECT_EQ(value.GetUSec(), c.usec);
        EXPECT_TRUE(value.IsEqual(host::DateTime(host::Text(c.text))));
    }
    // Invalid days or months, a month or year of 0, and trailing text such as " x" all throw.
    for (const char16_t* bad : {u"", u"2/30/2024", u"13/1/2024", u"2024-02-29 25:00", u"12:60", u"tomorrow",
                                u"1/1/2024 x", u"0/1/2024", u"1/1/0"}) {
        EXPECT_THROW(host::DateTime{std::u16string_view(bad)}, host::HostError);
    }
}

TEST(DateTime, SetDateAndSetTimeTakeOnePart) {
    host::DateTime date{std::u16string_view(u"2024-02-29 10:00")};
    host::DateTime time{std::u16string_view(u"1/1/2000 23:59:59")};
    host::DateTime value;
    // SetDate copies only the day from one value and SetTime only the time from another, so the
    // result differs from date by its hour.
    value.SetDate(date);
    value.SetTime(time);
    EXPECT_EQ(value.GetDaysSinceEpoch(), 738945);
    EXPECT_EQ(value.GetHour(), 23);
    EXPECT_TRUE(value.IsNotEqual(date));

    host::DateTime now;
    now.Now();
    EXPECT_GE(now.GetYear(), 2024);
    EXPECT_LT(now.GetHour(), 24);
}

} // namespace
