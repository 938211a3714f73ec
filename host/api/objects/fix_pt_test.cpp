/*
 * Tests of the host's decimal number through the host wrappers. Division is checked for kept
 * precision and rounding of the last digit, and for its error status when the divisor is zero.
 * Sums, differences and products are checked for exactness, and conversion from a double for its
 * shortest decimal form. Conversion to a 32-bit integer is checked for truncation and saturation,
 * along with precision clamping, comparisons and refusal of results that grow too large. Each
 * failing case also checks that the destination number is left unchanged.
 */
#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// A number's text, as a data holding it gives it.
std::string TextOf(host::ConstFixPtRef number) {
    // Going through a Data gives the number's text as the host formats it, which is the form the
    // expected strings are written in.
    host::Data data;
    data.SetAsNumber(number);
    return data.GetAsText().ToUTF8();
}

// Parses through a Data with the text's native type, so the number gets the host's own decimal
// reading rather than a double's.
host::FixPt Parse(std::string_view text, int32_t precision = host::FixPt::kDefaultPrecision) {
    host::Data data;
    data.SetAsText(text, host::Locale(), kNativeText);
    host::FixPt number(0, precision);
    number.Assign(data.GetAsNumber());
    // Setting the precision after Assign makes the requested one hold, whatever precision the
    // assigned value carried.
    number.SetPrecision(precision);
    return number;
}

TEST(FixPt, DivisionKeepsThePrecisionAndRoundsTheLastDigit) {
    struct Case {
        const char* dividend;
        const char* divisor;
        int32_t precision;
        const char* quotient;
    };
    // 2/3 shows the sixteenth digit rounded up to 7. 1/8 shows that trailing zeros are not
    // printed. For 1/7 at precision 5, the precision is raised to 16, so 0.142857142857142857
    // keeps 16 digits and rounds up to ...429.
    for (const auto& c :
         {Case{"1", "3", 16, "0.3333333333333333"}, Case{"2", "3", 16, "0.6666666666666667"},
          Case{"-2", "3", 16, "-0.6666666666666667"}, Case{"1", "8", 16, "0.125"}, Case{"10", "4", 16, "2.5"},
          Case{"1", "3", 20, "0.33333333333333333333"},
          Case{"1", "7", 5, "0.1428571428571429"}, // precision below 16 is raised to 16
          Case{"0.000001", "1000000", 16, "0.000000000001"},
          Case{"123456789012345678901234567890", "0.5", 16, "246913578024691357802469135780"}}) {
        host::FixPt a = Parse(c.dividend, c.precision);
        host::FixPt b = Parse(c.divisor, c.precision);
        host::FixPt result;
        // Divide answers a status code rather than throwing, which is why the status is compared
        // here.
        EXPECT_EQ(a.Divide(b, result), kHostStatusNoError);
        EXPECT_EQ(TextOf(result), c.quotient) << c.dividend << " / " << c.divisor;
    }
}

TEST(FixPt, DivisionByZeroAnswersAnErrorAndLeavesTheResult) {
    host::FixPt one(1);
    host::FixPt zero(0);
    host::FixPt result(42);
    EXPECT_NE(one.Divide(zero, result), kHostStatusNoError);
    // The result keeps its earlier value, so a failed division has no partial effect on it.
    EXPECT_EQ(result.AsLong(), 42);
}

TEST(FixPt, SumsDifferencesAndProductsAreExact) {
    // FromDouble takes the shortest decimal form of 0.1, so the sum is exactly 0.3 and not the
    // binary double sum.
    host::FixPt tenth = host::FixPt::FromDouble(0.1);
    host::FixPt fifth = host::FixPt::FromDouble(0.2);
    host::FixPt result;
    tenth.Add(fifth, result);
    EXPECT_EQ(TextOf(result), "0.3"); // not 0.30000000000000004
    EXPECT_TRUE(result.IsEqual(Parse("0.3")));
    tenth.Subtract(fifth, result);
    EXPECT_EQ(TextOf(result), "-0.1");
    host::FixPt big = Parse("99999999999999999999.000000000000000001");
    big.Multiply(big, result);
    // The square of a 20-digit integer with an 18-digit fraction has 40 integer digits and 36
    // fraction digits, all kept exactly.
    EXPECT_EQ(TextOf(result),
              "9999999999999999999800000000000000000200.999999999999999998000000000000000001");
    result.Negate();
    EXPECT_TRUE(result.IsLess(big));
}

TEST(FixPt, AssignDoubleTakesTheShortestDecimalForm) {
    struct Case {
        double value;
        const char* text;
    };
    for (const auto& c : {Case{0.1, "0.1"}, Case{1.0 / 3.0, "0.3333333333333333"}, Case{-2.5, "-2.5"},
                          Case{1e20, "100000000000000000000"}, Case{1.5e-7, "0.00000015"},
                          Case{123456789.125, "123456789.125"}, Case{0.0, "0"}}) {
        EXPECT_EQ(TextOf(host::FixPt::FromDouble(c.value)), c.text) << c.value;
        // The shortest decimal form still converts back to the very same double, so nothing is
        // lost in a round trip.
        EXPECT_EQ(host::FixPt::FromDouble(c.value).AsDouble(), c.value);
    }
    host::FixPt number(7);
    EXPECT_THROW(number.AssignDouble(std::numeric_limits<double>::infinity()), host::HostError);
    EXPECT_THROW(number.AssignDouble(std::numeric_limits<double>::quiet_NaN()), host::HostError);
    // A non-finite double throws and leaves the number at its earlier value of 7.
    EXPECT_EQ(number.AsLong(), 7);
}

TEST(FixPt, AsLongTruncatesTowardZeroAndSaturates) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Fractions are cut toward zero, so -2.9 gives -2. Values past the int32 range clamp to its
    // maximum or minimum.
    for (const auto& c : {Case{"2.9", 2}, Case{"-2.9", -2}, Case{"0.5", 0}, Case{"2147483647", 2147483647},
                          Case{"2147483648", 2147483647}, Case{"-2147483649", -2147483647 - 1},
                          Case{"1000000000000000000000000000000", 2147483647}}) {
        host::Data data;
        data.SetAsNumber(Parse(c.text));
        EXPECT_EQ(data.GetAsNumber().AsLong(), c.value) << c.text;
    }
    EXPECT_TRUE(Parse("0.0001").AsBool());
    // Any non-zero value, however small, is true, and negative zero is false.
    EXPECT_FALSE(Parse("-0").AsBool());
}

TEST(FixPt, PrecisionIsClampedAndCarriedIntoResults) {
    // A precision of 3 is raised to the minimum of 16, and 5000 is lowered to the maximum of 400.
    EXPECT_EQ(host::FixPt(1, 3).GetPrecision(), 16);
    EXPECT_EQ(host::FixPt(1, 5000).GetPrecision(), 400);
    host::FixPt wide(1, 40);
    host::FixPt narrow(3, 16);
    // Constructing from another number takes that number's precision along with its value.
    EXPECT_EQ(host::FixPt(0, wide).GetPrecision(), 40);
    host::FixPt result;
    wide.Divide(narrow, result);
    // The quotient takes the larger precision of its operands, 40 rather than 16, so 1/3 shows
    // forty 3s.
    EXPECT_EQ(result.GetPrecision(), 40);
    EXPECT_EQ(TextOf(result), "0." + std::string(40, '3'));
}

TEST(FixPt, IncrementDecrementAndComparisons) {
    host::FixPt n(10);
    n.Increment(5);
    n.Decrement(20);
    // 10 + 5 - 20 = -5.
    EXPECT_EQ(n.AsLong(), -5);
    host::FixPt m(-5);
    EXPECT_TRUE(n.IsEqual(m));
    EXPECT_TRUE(n.IsLessOrEqual(m));
    EXPECT_TRUE(n.IsGreaterOrEqual(m));
    EXPECT_FALSE(n.IsNotEqual(m));
    m.Increment(1);
    EXPECT_TRUE(m.IsGreater(n));
}

TEST(FixPt, ResultsBeyondTheSizeLimitAreRefused) {
    host::FixPt huge = Parse("9" + std::string(900, '9'));
    host::FixPt result(1);
    // 901 nines squared would give about 1802 digits, past the size limit, so Multiply throws and
    // result stays at 1.
    EXPECT_THROW(huge.Multiply(huge, result), host::HostError);
    EXPECT_EQ(result.AsLong(), 1);
}

} // namespace
