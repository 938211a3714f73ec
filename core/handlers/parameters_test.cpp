/*
 * Exercises the parameter readers and the result-text error forms through the handler test
 * fixture. Each test builds a host data vector of parameters, reads one slot by index, and checks
 * either the value or the status code. CheckOrReport turns a failure into result text, and
 * TakeResultText drains that text through ReturnResultText, which also empties it, so each check
 * of the text sees only what the step before it wrote. The pipe steps share the globals' parameter
 * slots and count, so they depend on running in their written order.
 */
#include "core/handlers/parameters.h"

#include "core/texts/pipe_params.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace vell {
namespace {

using ParametersTest = testing::HandlerTest;

// Hands the shared result text to a fresh host data object and reads it back as UTF-8. Because
// ReturnResultText empties the result text, a second call straight after yields "".
std::string TakeResultText() {
    host::Data result;
    ReturnResultText(result.get());
    return result.GetAsText().ToUTF8();
}

TEST_F(ParametersTest, CountCheckWritesTheErrorForms) {
    host::DataVect three = Parameters({"a", "b", "c"});
    EXPECT_TRUE(CheckOrReport(CheckParameterCount(three.get(), 3)));
    // kAnyParameterCount accepts three parameters as well, and neither passing check leaves any
    // result text behind.
    EXPECT_TRUE(CheckOrReport(CheckParameterCount(three.get(), kAnyParameterCount)));
    EXPECT_EQ(TakeResultText(), "");

    // Every expected count differs from the three given, so each case fails; the wording changes
    // with the count: none, one, or the number written in digits.
    struct Case {
        uint16_t expected;
        const char* text;
    } cases[] = {{0, "$20100:Requires no parameters"},
                 {1, "$20100:Requires exactly one parameter"},
                 {2, "$20100:Requires exactly 2 parameters"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(CheckOrReport(CheckParameterCount(three.get(), c.expected)));
        EXPECT_EQ(TakeResultText(), c.text);
    }
}

// The two readings of a boolean parameter: the plug-in's words ("yes", "ja", "y", "1", "true" in any
// case, or a number other than 0) and the host's (a number other than zero, a text read as a number).
TEST_F(ParametersTest, BooleansByWordAndByHostNumber) {
    struct Case {
        const char* name;
        Result<bool> (*read)(const HostDataVect*, uint32_t);
        host::DataVect parms;
        // expected[i] pairs with slot i. In the words case the text "2" reads false while the
        // number 1.0 reads true. In the host case both "0.5" and 0.5 read true, so a fraction is
        // not cut to zero.
        std::vector<bool> expected;
    } cases[] = {
        {"words",
         &GetBooleanParameter,
         Parameters({"YES", "Ja", "y", "1", "true", "2", "on", "", "no", 1.0, 0.0}),
         {true, true, true, true, true, false, false, false, false, true, false}},
        {"host numbers",
         &GetHostBooleanParameter,
         Parameters({2.0, "2", 5.0, -1.0, 0.5, "0.5", 1.0, 0.0, "0", "yes", "true", ""}),
         {true, true, true, true, true, true, true, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.expected.size(); ++i) {
            Result<bool> value = c.read(c.parms.get(), i);
            ASSERT_TRUE(value.ok()) << c.name << " " << i;
            EXPECT_EQ(*value, c.expected[i]) << c.name << " " << i;
        }
        // An index past the parameters given is reported as kParamError rather than read as false.
        EXPECT_EQ(c.read(c.parms.get(), 99).code(), err::kParamError) << c.name;
    }
}

TEST_F(ParametersTest, Colors) {
    // Slots 0 and 1 show that blanks and carriage returns around the text are skipped. Slots 2 to
    // 5 fail for a short code, a missing '#', trailing characters, and a number instead of text.
    host::DataVect parms = Parameters({" #ff8000", "\r#00ff10 \r", "#FF80", "FF8000", "#ff8000x", 255.0});
    using RGB = std::array<uint8_t, 3>;
    Result<RGB> orange = GetColorParameter(parms.get(), 0);
    ASSERT_TRUE(orange.ok());
    // Each pair of hex digits is one channel: ff is 255, 80 is 128, 00 is 0.
    EXPECT_EQ(*orange, (RGB{255, 128, 0}));
    Result<RGB> green = GetColorParameter(parms.get(), 1);
    ASSERT_TRUE(green.ok());
    EXPECT_EQ(*green, (RGB{0, 255, 16}));
    for (uint32_t bad = 2; bad <= 5; ++bad)
        EXPECT_EQ(GetColorParameter(parms.get(), bad).code(), err::kParamError) << bad;
}

TEST_F(ParametersTest, NumbersOutsideTheIntegerRangeSaturate) {
    // Values beyond the 32-bit range clamp to INT32_MAX and INT32_MIN instead of wrapping, and
    // fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12.
    host::DataVect parms = Parameters({1e12, -1e12, 12.9, -12.9});
    const long expected[] = {INT32_MAX, INT32_MIN, 12, -12};
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        Result<long> value = GetIntegerParameter(parms.get(), i);
        ASSERT_TRUE(value.ok()) << i;
        EXPECT_EQ(*value, expected[i]) << i;
    }
}

TEST_F(ParametersTest, Times) {
    host::DataVect parms = Parameters({"0:1:30.5", " -0:0:2", "1:30"});
    Result<ParameterTime> time = GetTimeParameter(parms.get(), 0, false);
    ASSERT_TRUE(time.ok());
    // The value has 16 fraction bits: "0:1:30.5" is 90.5 seconds, which times 65536 is 5931008.
    EXPECT_EQ(time->fixedSeconds, static_cast<int32_t>(90.5 * 65536));
    // With the third argument true, a minus after a leading blank is kept as the negative flag,
    // and the magnitude of 2 seconds is 131072.
    time = GetTimeParameter(parms.get(), 1, true);
    ASSERT_TRUE(time.ok());
    EXPECT_TRUE(time->negative);
    EXPECT_EQ(time->fixedSeconds, 2 * 65536);
    // A text with only two fields fails with code -1 rather than kParamError.
    EXPECT_EQ(GetTimeParameter(parms.get(), 2, false).code(), -1);
}

TEST_F(ParametersTest, ImageTypes) {
    host::DataVect parms = Parameters({"JPEG", "JPEG|quality=80", "", "JPG", 42.0});
    // A four-character text and the text before a pipe give the same type code; an empty text
    // gives an empty code that still counts as success.
    EXPECT_EQ(GetImageTypeParameter(parms.get(), 0).value().value(), 0x4A504547u);
    EXPECT_EQ(GetImageTypeParameter(parms.get(), 1).value(), FourCC("JPEG"));
    EXPECT_TRUE(GetImageTypeParameter(parms.get(), 2).value().empty());
    // "JPG" has three characters and 42.0 is a number, so they fail with the separate codes 20101
    // and 20102.
    EXPECT_FALSE(CheckOrReport(GetImageTypeParameter(parms.get(), 3).status()));
    EXPECT_EQ(TakeResultText(),
              "$20101:Image type code must be exactly 4 characters, empty, or start a list of items");
    EXPECT_FALSE(CheckOrReport(GetImageTypeParameter(parms.get(), 4).status()));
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
    // Converting back through host::Text and comparing shows that no partial byte sequence remains
    // at the cut end.
    host::Text check(text);
    EXPECT_EQ(check.ToUTF8(), text); // valid UTF-8 all through
}

// A failure without words of its own or of the handler's takes the code's text from the error table; a
// code the table does not know stays without one.
TEST_F(ParametersTest, ErrorResultsWithoutAMessageTakeTheTablesText) {
    // The failure's own message comes first, then non-empty handler words, then the table text. A
    // nullptr selects the overload with the default empty words, so it reaches the table the same
    // way an empty string does.
    const struct {
        Status failure;
        const char* handlerWords;
        const char* text;
    } cases[] = {{Status(err::kMemoryFull), "", "$-108:Memory full error."},
                 {Status(err::kMemoryFull, "The image is too large."), "", "$-108:The image is too large."},
                 {Status(err::kMemoryFull), "Insufficient memory to copy image data",
                  "$-108:Insufficient memory to copy image data"},
                 {Status(err::kEndOfFile), nullptr, "$-39:End of file has occured."},
                 {Status(123456), "", "$123456:"}};
    for (const auto& c : cases) {
        if (c.handlerWords != nullptr)
            SetErrorResult(c.failure, c.handlerWords);
        else
            SetErrorResult(c.failure);
        EXPECT_EQ(TakeResultText(), c.text);
    }
}

TEST_F(ParametersTest, PipeFields) {
    // An empty text has no fields, but a single pipe already separates two empty fields.
    EXPECT_EQ(CountPipeFields(""), 0);
    EXPECT_EQ(CountPipeFields("|"), 2);
    // Asking for a field past the last gives no value rather than an error; an empty field between
    // two pipes is an empty string.
    EXPECT_EQ(GetPipeParam(3, "a|b", 100).value(), std::nullopt);
    EXPECT_EQ(GetPipeParam(2, "a||c", 100).value(), "");
    // A field longer than the given limit of 3 fails with 20003.
    EXPECT_FALSE(CheckOrReport(GetPipeParam(1, "abcdef", 3).status()));
    EXPECT_EQ(TakeResultText(), "$20003:getParam: parameter too long for result");

    // The fields land in the globals' slots together with their count, which the following checks
    // read.
    ASSERT_TRUE(GetPipeParams("one|two|three").ok());
    EXPECT_EQ(Globals()->paramCount, 3);
    EXPECT_STREQ(GetParamSlot(Globals(), 1), "two"); // field k + 1 sits in slot k
    EXPECT_TRUE(CheckOrReport(CheckPipeParameterCount(3)));
    EXPECT_FALSE(CheckOrReport(CheckPipeParameterCount(2)));
    EXPECT_EQ(TakeResultText(), "$20100:Requires exactly 2 parameters separated by a pipe ('|')");

    // Eleven fields exceed the slot array, and the split is refused; the count keeps its earlier
    // 3.
    EXPECT_FALSE(CheckOrReport(GetPipeParams("1|2|3|4|5|6|7|8|9|10|11")));
    EXPECT_EQ(TakeResultText(), "$20100:GetParams:too many parameters for array");
    EXPECT_EQ(Globals()->paramCount, 3); // unchanged

    // A field too long keeps its slot and fails the split once the rest is done.
    EXPECT_EQ(GetPipeParams("a|" + std::string(101, 'x') + "|c").code(), err::kFieldTooLong);
    EXPECT_EQ(Globals()->paramCount, 3);
    // Slot 1 still holds the word from the earlier split, so the long field wrote nothing there,
    // while slot 2 took the new "c".
    EXPECT_STREQ(GetParamSlot(Globals(), 1), "two");
    EXPECT_STREQ(GetParamSlot(Globals(), 2), "c");

    // A sign is read, and an empty text gives 0.
    EXPECT_EQ(ParseDecimal("-42"), -42);
    EXPECT_EQ(ParseDecimal(""), 0);
}

} // namespace
} // namespace vell
