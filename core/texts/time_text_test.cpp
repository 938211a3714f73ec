/*
 * Tests the time texts: fixed-point duration parsing, duration formatting from a value and a
 * per-second scale, and the date-time text of seconds counted from 1904. The duration tests need
 * no environment. The date tests run in the DateTimeTest fixture, which holds TZ at a fixed rule
 * for each test and restores the process zone afterwards. Parse results are checked through the
 * status code, 0 or -1, and the output value is compared only on success.
 */
#include "core/texts/time_text.h"

#include "core/texts/safe_strings.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

namespace vell {
namespace {

// Each case pairs a text with its status and, for status 0, the 16.16 fixed value. For example,
// 90.5 seconds is 90.5 × 65536 = 5931008, and spaces around any part are accepted.
TEST(ParseTimeToFixed, ReadsHoursMinutesSecondsAndFraction) {
    struct Case {
        const char* text;
        int32_t status;
        int32_t fixed;
    };
    const Case cases[] = {
        {"0:1:30.5", 0, static_cast<int32_t>(90.5 * 65536)},
        {" 0 : 1 : 30 . 5 ", 0, static_cast<int32_t>(90.5 * 65536)},
        {"0:0:0.05", 0, static_cast<int32_t>(0.05 * 65536)},
        {"1:00:00", 0, 3600 * 65536},
        {"::", 0, 0},
        {"99999:0:0", 0, 0x7FFFFFFF}, // saturated
        {"0:1", -1, 0},               // a separator is missing
        {"0:1:x", -1, 0},
        {"0;1:2", -1, 0},
        {"0:1:2.5x", -1, 0},
    };
    for (const Case& c : cases) {
        int32_t fixed = 0;
        // The text is streamed into the failure message so that a failing case names itself.
        EXPECT_EQ(ParseTimeToFixed(fixed, c.text).code(), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(fixed, c.fixed) << c.text;
        }
    }
    int32_t unused;
    // A null text is refused with -1 rather than read.
    EXPECT_EQ(ParseTimeToFixed(unused, nullptr).code(), -1);
}

// Formats into a 32-byte buffer, which is enough for every case here, and checks that the call
// succeeded before returning the text.
std::string FormatTime(int64_t value, int32_t scale) {
    char text[32];
    EXPECT_EQ(FormatTimeValue(value, scale, text, sizeof text).code(), err::kNoError);
    return text;
}

TEST(FormatTimeValue, WritesHoursMinutesSecondsAndMilliseconds) {
    // The value counts units of 1/scale seconds, so 5430 at scale 600 is 9.05 s.
    EXPECT_EQ(FormatTime(5430, 600), "000:00:09.050");
    EXPECT_EQ(FormatTime(0, 600), "000:00:00.000");
    EXPECT_EQ(FormatTime(3723500, 1000), "001:02:03.500");
    EXPECT_EQ(FormatTime(int64_t{100} * 3600, 1), "100:00:00.000") << "hours are not taken modulo 60";
    EXPECT_EQ(FormatTime(-1500, 1000), "-000:00:01.500");
}

// The milliseconds are rounded, and a rounding up to 1000 ms carries into the seconds, minutes and
// hours.
TEST(FormatTimeValue, CarriesARoundingToAThousandMilliseconds) {
    // 59.9996 s rounds to 60.000 s: never "59.1000" nor "59.000".
    EXPECT_EQ(FormatTime(599996, 10000), "000:01:00.000");
    EXPECT_EQ(FormatTime(35999999, 10000), "001:00:00.000");
    EXPECT_EQ(FormatTime(9995, 10000), "000:00:01.000");
    // 1/3 s is 0.333… s, which rounds down to 333 ms.
    EXPECT_EQ(FormatTime(1, 3), "000:00:00.333");
}

TEST(FormatTimeValue, RefusesABadScale) {
    char text[32] = "#";
    EXPECT_EQ(FormatTimeValue(5, 0, text, sizeof text).code(), err::kStrInvalidArgument);
    // A refused scale also leaves the buffer holding the empty string.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(FormatTimeValue(5, -600, text, sizeof text).code(), err::kStrInvalidArgument);
}

// Runs the date tests in a fixed time zone (a POSIX rule, so no zone files are needed).
class DateTimeTest : public ::testing::Test {
protected:
    // The timeZone_ member is built, and so TZ is already set, before SetUp runs, so tzset reads
    // the fixed rule.
    void SetUp() override { tzset(); }
    void TearDown() override {
        // The environment is restored first, so that the following tzset returns the process to
        // its previous zone.
        timeZone_.reset();
        tzset();
    }
    std::optional<testing::ScopedEnv> timeZone_{std::in_place, "TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(DateTimeTest, FormatsInTheDefaultTimeZone) {
    char text[32];
    // 2001-01-01 00:00:00 UTC is 3061152000 seconds after 1904-01-01 00:00:00 UTC; one hour later in CET.
    ASSERT_EQ(FormatDateTime1904(3061152000u, text, sizeof text).code(), err::kNoError);
    EXPECT_STREQ(text, "01-01-2001 01:00:00");
    // 2001-07-01 12:00:00 UTC: summer time, two hours later.
    ASSERT_EQ(FormatDateTime1904(3076833600u, text, sizeof text).code(), err::kNoError);
    EXPECT_STREQ(text, "01-07-2001 14:00:00");
}

TEST_F(DateTimeTest, ParsesWhatItFormats) {
    // Zero is 1904 itself, a moment before 1970, and 0xFFFF0000 lies near the top of the unsigned
    // range. Both must survive a format-and-parse round trip.
    for (uint32_t seconds : {0u, 3061152000u, 3076833600u, 0xFFFF0000u}) {
        char text[32];
        ASSERT_EQ(FormatDateTime1904(seconds, text, sizeof text).code(), err::kNoError);
        uint32_t parsed = 0;
        ASSERT_EQ(ParseDateTime1904(parsed, text).code(), 0) << text;
        EXPECT_EQ(parsed, seconds) << text;
    }
}

TEST_F(DateTimeTest, RefusesMalformedDatesAndMomentsOutOfRange) {
    uint32_t seconds = 42;
    for (const char* text :
         {"31-04-2001 00:00:00", "01-13-2001 00:00:00", "01-01-2001", "01-01-2001 24:00:00",
          "01/01/2001 00:00:00", "01-01-2001 00:00:00x", "01-01-1800 00:00:00", "01-01-2100 00:00:00", ""}) {
        EXPECT_EQ(ParseDateTime1904(seconds, text).code(), -1) << text;
    }
    // Each refusal leaves the output untouched, so the starting 42 survives every case.
    EXPECT_EQ(seconds, 42u);
}

} // namespace
} // namespace vell
