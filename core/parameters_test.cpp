/*
 * Tests the parameter readers and the pipe-separated parameter helpers through the HandlerTest
 * fixture. Parameters builds the host vectors, and TakeResultText reads back whatever result text
 * a failing call left, expected in the form "$code:message".
 */
#include "core/parameters.h"

#include "core/handler_test_support.h"
#include "core/pipe_params.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using ParametersTest = HandlerTest;

// Moves the pending result into a fresh host Data through ReturnResultText and reads it back as
// UTF-8.
std::string TakeResultText() {
    host::Data result;
    ReturnResultText(result.get());
    return result.GetAsText().ToUTF8();
}

TEST_F(ParametersTest, CountCheckWritesTheErrorForms) {
    host::DataVect three = Parameters({"a", "b", "c"});
    EXPECT_EQ(CheckParameterCount(three.get(), 3), 0);
    EXPECT_EQ(CheckParameterCount(three.get(), kAnyParameterCount), 0);
    // Passing checks set no result text, so nothing is pending here.
    EXPECT_EQ(TakeResultText(), "");

    struct Case {
        uint16_t expected;
        const char* text;
    } cases[] = {{0, "$20100:Requires no parameters"},
                 {1, "$20100:Requires exactly one parameter"},
                 {2, "$20100:Requires exactly 2 parameters"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CheckParameterCount(three.get(), c.expected), 1);
        EXPECT_EQ(TakeResultText(), c.text);
    }
}

TEST_F(ParametersTest, BooleanWords) {
    // The numbers 1.0 and 0.0 are read as text, so they test as "1" (true) and "0" (false); each
    // value starts as the opposite of its expectation to prove the reader wrote it.
    host::DataVect parms = Parameters({"YES", "Ja", "y", "1", "true", "2", "on", "", "no", 1.0, 0.0});
    const bool expected[] = {true, true, true, true, true, false, false, false, false, true, false};
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        bool value = !expected[i];
        ASSERT_EQ(GetBooleanParameter(parms.get(), i, value), kParamOK);
        EXPECT_EQ(value, expected[i]) << i;
    }
    bool value = false;
    EXPECT_EQ(GetBooleanParameter(parms.get(), 99, value), kParamError);
}

TEST_F(ParametersTest, Colors) {
    host::DataVect parms = Parameters({" #ff8000", "\r#00ff10 \r", "#FF80", "FF8000", "#ff8000x", 255.0});
    uint8_t rgb[3] = {};
    ASSERT_EQ(GetColorParameter(parms.get(), 0, rgb), kParamOK);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 128);
    EXPECT_EQ(rgb[2], 0);
    ASSERT_EQ(GetColorParameter(parms.get(), 1, rgb), kParamOK);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 16);
    // Index 2 is too short, 3 lacks '#', 4 has a trailing character and 5 is a number rather than
    // text.
    for (uint32_t bad = 2; bad <= 5; ++bad)
        EXPECT_EQ(GetColorParameter(parms.get(), bad, rgb), kParamError) << bad;
}

TEST_F(ParametersTest, NumbersOutsideTheIntegerRangeSaturate) {
    // Values this large are expected to saturate at the 32-bit limits, and fractions to truncate
    // toward zero.
    host::DataVect parms = Parameters({1e12, -1e12, 12.9, -12.9});
    long value = 0;
    ASSERT_EQ(GetIntegerParameter(parms.get(), 0, value), kParamOK);
    EXPECT_EQ(value, INT32_MAX);
    ASSERT_EQ(GetIntegerParameter(parms.get(), 1, value), kParamOK);
    EXPECT_EQ(value, INT32_MIN);
    ASSERT_EQ(GetIntegerParameter(parms.get(), 2, value), kParamOK);
    EXPECT_EQ(value, 12);
    ASSERT_EQ(GetIntegerParameter(parms.get(), 3, value), kParamOK);
    EXPECT_EQ(value, -12);
}

TEST_F(ParametersTest, Times) {
    host::DataVect parms = Parameters({"0:1:30.5", " -0:0:2", "1:30"});
    int32_t fixed = 0;
    bool negative = false;
    ASSERT_EQ(GetTimeParameter(parms.get(), 0, false, fixed, negative), 0);
    // One minute 30.5 seconds is 90.5 seconds, stored as 90.5 × 65536 in 16.16 fixed point; "1:30"
    // lacks the seconds part of h:m:s and is rejected with -1.
    EXPECT_EQ(fixed, static_cast<int32_t>(90.5 * 65536));
    ASSERT_EQ(GetTimeParameter(parms.get(), 1, true, fixed, negative), 0);
    EXPECT_TRUE(negative);
    EXPECT_EQ(fixed, 2 * 65536);
    EXPECT_EQ(GetTimeParameter(parms.get(), 2, false, fixed, negative), -1);
}

TEST_F(ParametersTest, ImageTypes) {
    host::DataVect parms = Parameters({"JPEG", "JPEG|quality=80", "", "JPG", 42.0});
    uint32_t type = 1;
    EXPECT_EQ(GetImageTypeParameter(parms.get(), 0, type), 0);
    // The first character fills the high byte: 'J' 0x4A, 'P' 0x50, 'E' 0x45, 'G' 0x47.
    EXPECT_EQ(type, 0x4A504547u);
    EXPECT_EQ(GetImageTypeParameter(parms.get(), 1, type), 0);
    EXPECT_EQ(type, 0x4A504547u);
    EXPECT_EQ(GetImageTypeParameter(parms.get(), 2, type), 0);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(GetImageTypeParameter(parms.get(), 3, type), 1);
    EXPECT_EQ(TakeResultText(),
              "$20101:Image type code must be exactly 4 characters, empty, or start a list of items");
    EXPECT_EQ(GetImageTypeParameter(parms.get(), 4, type), 1);
    EXPECT_EQ(TakeResultText(), "$20102:Image type code must be text");
}

TEST_F(ParametersTest, ErrorResultsAreCutWithoutSplittingACharacter) {
    std::string message(300, 'x');
    message.replace(190, 2, "\xC3\xA9"); // é across the cut at 199 bytes of the whole text
    message.replace(192, 2, "\xC3\xA9");
    message.replace(194, 2, "\xC3\xA9");
    SetErrorResult(-50, message.c_str(), kUTF8Encoding);
    std::string text = TakeResultText();
    EXPECT_LE(text.size(), 199u);
    EXPECT_EQ(text.substr(0, 5), "$-50:");
    host::Text check(text);
    EXPECT_EQ(check.ToUTF8(), text); // valid UTF-8 all through
}

TEST_F(ParametersTest, PipeFields) {
    // An empty text has no fields while a lone '|' has two empty ones; GetPipeParam answers 2 for
    // a field past the end, and 1 with an error result when the field exceeds its maximum length.
    EXPECT_EQ(CountPipeFields(""), 0);
    EXPECT_EQ(CountPipeFields("|"), 2);
    std::string field;
    EXPECT_EQ(GetPipeParam(3, field, "a|b", 100), 2);
    ASSERT_EQ(GetPipeParam(2, field, "a||c", 100), 0);
    EXPECT_EQ(field, "");
    EXPECT_EQ(GetPipeParam(1, field, "abcdef", 3), 1);
    EXPECT_EQ(TakeResultText(), "$20003:getParam: parameter too long for result");

    ASSERT_EQ(GetPipeParams("one|two|three"), 0);
    EXPECT_EQ(Globals()->paramCount, 3);
    EXPECT_STREQ(GetParamSlot(Globals(), 1), "two"); // field k + 1 sits in slot k
    EXPECT_EQ(CheckPipeParameterCount(3), 0);
    EXPECT_EQ(CheckPipeParameterCount(2), 1);
    EXPECT_EQ(TakeResultText(), "$20100:Requires exactly 2 parameters separated by a pipe ('|')");

    // Eleven fields overflow the parameter array, so the call answers 1 and keeps the earlier
    // three parameters.
    EXPECT_EQ(GetPipeParams("1|2|3|4|5|6|7|8|9|10|11"), 1);
    EXPECT_EQ(TakeResultText(), "$20100:GetParams:too many parameters for array");
    EXPECT_EQ(Globals()->paramCount, 3); // unchanged

    EXPECT_EQ(ParseDecimal("-42"), -42);
    EXPECT_EQ(ParseDecimal(""), 0);
}

} // namespace
} // namespace vell
