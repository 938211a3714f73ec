/*
 * Tests text behaviour through the host::Text wrapper and the raw FM_ functions: encoding round
 * trips, the UTF-16 and UTF-32 forms, malformed input, the GetBytes limit, range clamping,
 * searches, case-folded comparisons, case changes, style runs across edits, and null arguments.
 * Buffers are pre-filled with '#' or 0xEEEE so that a write outside the expected range shows up.
 */
#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// bytes and utf8 hold the same text, so one case checks both decoding and encoding.
struct EncodingCase {
    int32_t encoding;
    std::string bytes; // the text in that encoding
    std::string utf8;  // the same text in UTF-8
};

// Lets gtest print a failing case by its encoding number rather than as raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* out) {
    *out << "encoding " << c.encoding;
}

class TextEncodingTest : public testing::TestWithParam<EncodingCase> {};

// Assign decodes into UTF-16, ToUTF8 checks the decoding, and GetBytes with the npos size encodes
// the whole text back into the encoding.
TEST_P(TextEncodingTest, AssignAndGetBytesRoundTrip) {
    const auto& c = GetParam();
    host::Text text;
    text.Assign(c.bytes, c.encoding);
    EXPECT_EQ(text.ToUTF8(), c.utf8);
    EXPECT_EQ(text.GetBytes(0, host::ConstTextRef::npos, c.encoding), c.bytes);
}

// Test names come from the encoding number, so no two cases may share an encoding.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextEncodingTest,
    testing::Values(EncodingCase{kEncodingNative, "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
                    EncodingCase{kEncodingISO_8859_1, "gr\xFC\xDF", "gr\xC3\xBC\xC3\x9F"},
                    EncodingCase{kEncodingASCII_Mac, "caf\x8E", "caf\xC3\xA9"},
                    EncodingCase{kEncodingASCII_Windows, "\x80 5", "\xE2\x82\xAC 5"},
                    // "Привет" in Windows Cyrillic
                    EncodingCase{kEncodingCyrillic_Win, "\xCF\xF0\xE8\xE2\xE5\xF2",
                                 "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
                    // "日本" in Shift-JIS
                    EncodingCase{kEncodingShiftJIS_Win, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
                    // "αβ" in ISO Greek
                    EncodingCase{kEncodingISO_8859_7, "\xE1\xE2", "\xCE\xB1\xCE\xB2"}),
    [](const testing::TestParamInfo<EncodingCase>& param) {
        return "Encoding" + std::to_string(param.param.encoding);
    });

TEST(Text, UnicodeAndWideFormsAgreeWithUtf8) {
    host::Text text(u"a\u00E9\U0001F600");
    EXPECT_EQ(text.GetSize(), 4u); // the emoji takes two UTF-16 units
    EXPECT_EQ(text.ToUTF8(), "a\xC3\xA9\xF0\x9F\x98\x80");

    // The UTF-32 view and the zero-terminated array both reach the text through the UTF-32 path,
    // and must match the UTF-16 form.
    host::Text wide;
    wide.Assign(std::u32string_view(U"a\u00E9\U0001F600"));
    EXPECT_TRUE(wide.IsEqual(text));
    const uint32_t terminated[] = {'o', 'k', 0};
    wide.AssignWide(terminated);
    EXPECT_EQ(wide.ToUTF8(), "ok");
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
    // The lead byte 0xC3 is followed by '(' rather than a continuation byte, so Utf8ToUtf16
    // replaces only that one byte and then reads '(' normally. 0xFF is never a lead byte, so it
    // becomes U+FFFD on its own.
    host::Text text(std::string_view("a\xC3(b\xFF"));
    EXPECT_EQ(text.ToU16(), u"a\uFFFD(b\uFFFD");

    // A lone surrogate is kept as a unit but written as U+FFFD.
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    text.Assign(std::u16string_view(lone, 3));
    EXPECT_EQ(text.GetSize(), 3u);
    EXPECT_EQ(text.ToUTF8(), "x\xEF\xBF\xBDy");
}

TEST(Text, GetBytesNeverSplitsACharacterAndAlwaysTerminates) {
    host::Text text(u"a\u00E9\u20AC\U0001F600"); // 1 + 2 + 3 + 4 bytes in UTF-8
    struct Case {
        uint32_t bufferSize;
        std::string expected;
    };
    // Each size leaves bufferSize - 1 bytes for the text. At 6, five bytes are available: "a" and
    // "é" use 3, and "€" would reach 6, so it is left out. The sizes sit on character boundaries
    // and just below them.
    for (const auto& c : std::vector<Case>{{1, ""},
                                           {2, "a"},
                                           {3, "a"},
                                           {4, "a\xC3\xA9"},
                                           {6, "a\xC3\xA9"},
                                           {7, "a\xC3\xA9\xE2\x82\xAC"},
                                           {10, "a\xC3\xA9\xE2\x82\xAC"},
                                           {11, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}}) {
        // Four extra '#' bytes let the check at bufferSize catch a write past the stated size.
        std::vector<char> buffer(c.bufferSize + 4, '#');
        HostExceptionRecord err{1, 0};
        FM_Text_GetBytes(text.get(), buffer.data(), c.bufferSize, 0, 100, kEncodingUTF8, &err);
        EXPECT_EQ(err.code, 0);
        EXPECT_EQ(std::string(buffer.data()), c.expected) << "buffer size " << c.bufferSize;
        EXPECT_EQ(buffer[c.bufferSize], '#') << "wrote past the buffer of " << c.bufferSize;
    }

    // A double-byte character of Shift-JIS is not cut in half either.
    host::Text japanese(std::string_view("\xE6\x97\xA5\xE6\x9C\xAC")); // 日本
    char buffer[4] = {'#', '#', '#', '#'};
    HostExceptionRecord err{1, 0};
    // A size of 4 leaves 3 bytes, and the two double-byte characters need 4, so only the first is
    // written.
    FM_Text_GetBytes(japanese.get(), buffer, 4, 0, 2, kEncodingShiftJIS_Win, &err);
    EXPECT_EQ(std::string(buffer), "\x93\xFA");
}

TEST(Text, GetBytesOfARangeAndUnrepresentableCharacters) {
    // Positions count UTF-16 units, so "é" is the single unit at 1. A position of 50 is clamped to
    // the end and answers nothing, and Latin-1 gets '?' for the euro sign.
    host::Text text(std::string_view("h\xC3\xA9llo \xE2\x82\xAC"));
    EXPECT_EQ(text.GetBytes(1, 3, kEncodingUTF8), "\xC3\xA9ll");
    EXPECT_EQ(text.GetBytes(5, 100, kEncodingUTF8), " \xE2\x82\xAC"); // clamped
    EXPECT_EQ(text.GetBytes(50, 2, kEncodingUTF8), "");
    EXPECT_EQ(text.GetBytes(0, 100, kEncodingISO_8859_1), "h\xE9llo ?"); // no euro sign in Latin-1
}

TEST(Text, UnsupportedEncodingIsAnErrorAndChangesNothing) {
    host::Text text("kept");
    // Each encoding number is rejected both when assigning and when getting bytes, and the text
    // keeps its old value.
    for (int32_t encoding : {-1, 21, 37, 1000}) {
        EXPECT_THROW(text.Assign("x", encoding), host::HostError) << encoding;
        EXPECT_THROW(text.GetBytes(0, 4, encoding), host::HostError) << encoding;
    }
    EXPECT_EQ(text.ToUTF8(), "kept");
}

TEST(Text, GetUnicodeCopiesTheClampedRangeWithoutATerminator) {
    host::Text text(u"abcdef");
    uint16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), 0xEEEE);
    HostExceptionRecord err{1, 0};
    FM_Text_GetUnicode(text.get(), buffer, 4, 10, &err);
    EXPECT_EQ(err.code, 0);
    EXPECT_EQ(buffer[0], u'e');
    EXPECT_EQ(buffer[1], u'f');
    EXPECT_EQ(buffer[2], 0xEEEE);
    EXPECT_EQ(text.GetUnicode(1, 2), u"bc");
}

// SetText(7, 100) on ten units keeps "789", and AppendText from 20 adds nothing. Inserting the
// text into itself doubles it, and DeleteText(5, 1000) clamps to the end.
TEST(Text, EditingOperationsClampTheirRanges) {
    host::Text source("0123456789");
    host::Text text;
    text.SetText(source, 7, 100);
    EXPECT_EQ(text.ToUTF8(), "789");
    text.AppendText(source, 20, 5);
    EXPECT_EQ(text.ToUTF8(), "789");
    text.AppendText(source, 0, 2);
    EXPECT_EQ(text.ToUTF8(), "78901");
    text.InsertText(source, 1000);
    EXPECT_EQ(text.ToUTF8(), "789010123456789");
    text.InsertText(text, 0); // inserting a text into itself
    EXPECT_EQ(text.ToUTF8(), "789010123456789789010123456789");
    text.DeleteText(5, 1000);
    EXPECT_EQ(text.ToUTF8(), "78901");
    text.DeleteText(99, 1);
    EXPECT_EQ(text.ToUTF8(), "78901");
}

// "abc" occurs case-sensitively at 0 and 6 only, and at 3 as well when case is ignored. Searching
// from 7 finds nothing, because no match starts there.
TEST(Text, FindAnswersPositionsOrNotFound) {
    host::Text text("abcABCabc");
    host::Text abc("abc");
    host::Text empty;
    EXPECT_EQ(text.Find(abc), 0u);
    EXPECT_EQ(text.Find(abc, 1), 6u);
    EXPECT_EQ(text.Find(abc, 7), host::ConstTextRef::npos);
    EXPECT_EQ(text.Find(abc, 100), host::ConstTextRef::npos);
    EXPECT_EQ(text.FindPrev(abc), 6u);
    EXPECT_EQ(text.FindPrev(abc, 5), 0u);
    EXPECT_EQ(text.FindIgnoringCase(abc, 1), 3u);
    EXPECT_EQ(text.FindPrevIgnoringCase(abc, 5), 3u);
    EXPECT_EQ(text.Find(empty), host::ConstTextRef::npos);
    EXPECT_EQ(host::Text("x").Find(abc), host::ConstTextRef::npos);
}

// Folding maps each letter through upper case and back to lower case, so the final sigma matches
// the other sigma forms. "abc" is less than "abcd" because a prefix sorts first.
TEST(Text, ComparisonsFoldCase) {
    EXPECT_TRUE(host::Text("Hello").IsEqual(host::Text("hELLO")));
    EXPECT_TRUE(host::Text(u"\u03A3\u03BF\u03C2").IsEqual(host::Text(u"\u03C3\u039F\u03A3"))); // final sigma
    EXPECT_TRUE(host::Text(u"\u00C4rger").IsEqual(host::Text(u"\u00E4RGER")));
    EXPECT_TRUE(host::Text("apple").IsLess(host::Text("Banana")));
    EXPECT_TRUE(host::Text("abc").IsLess(host::Text("abcd")));
    EXPECT_TRUE(host::Text("B").IsGreaterOrEqual(host::Text("b")));
    EXPECT_TRUE(host::Text("b").IsNotEqual(host::Text("c")));
}

TEST(Text, CaseChangesCoverNonLatinLetters) {
    // The supplementary letter changes case while staying two units long, which MapCodePoints
    // requires for the mapping to be used.
    host::Text text(u"Stra\u00DFe \u043F\u0440\u0438\u0432\u0435\u0442 \U00010428");
    text.Uppercase();
    EXPECT_EQ(text.ToU16(), u"STRA\u00DFE \u041F\u0420\u0418\u0412\u0415\u0422 \U00010400");
    text.Lowercase();
    EXPECT_EQ(text.ToU16(), u"stra\u00DFe \u043F\u0440\u0438\u0432\u0435\u0442 \U00010428");
}

TEST(Text, StyleRunsFollowEdits) {
    // The run {2, 2} moves to {4, 2} when "XY" is inserted, and deleting 0..5 trims it to {0, 1}.
    // SetStyle(0, 100) on three units stores {0, 3}, and CopyOf carries that run into the copy.
    host::Text text("abcdef");
    host::CharacterStyle bold(1, 1, 12, host::Color::Black());
    host::CharacterStyle style;
    text.SetStyle(bold, 2, 2); // "cd"
    text.GetStyle(style, 2);
    EXPECT_TRUE(style.IsEqual(bold));
    text.GetStyle(style, 4);
    EXPECT_TRUE(style.IsAllDisabled());

    text.InsertText(host::Text("XY"), 0); // the run moves to 4..5
    text.GetStyle(style, 4);
    EXPECT_TRUE(style.IsEqual(bold));
    text.GetStyle(style, 2);
    EXPECT_FALSE(style.IsEqual(bold));

    text.DeleteText(0, 5); // "def": what is left of the run, "d", is at 0
    text.GetStyle(style, 0);
    EXPECT_TRUE(style.IsEqual(bold));
    text.RemoveStyle(bold);
    text.GetStyle(style, 0);
    EXPECT_TRUE(style.IsAllDisabled());

    text.SetStyle(bold, 0, 100); // clamped to the text
    host::Text copy = host::Text::CopyOf(text);
    copy.GetStyle(style, 2);
    EXPECT_TRUE(style.IsEqual(bold));
    copy.ResetAllStyleBuffers();
    copy.GetStyle(style, 0);
    EXPECT_TRUE(style.IsAllDisabled());
}

TEST(Text, NullArgumentsSetTheGeneralError) {
    // A null self answers the function's failure value, 0 here, and a failed AppendText leaves the
    // text as it was.
    HostExceptionRecord err{1, 0};
    EXPECT_EQ(FM_Text_GetSize(nullptr, &err), 0u);
    EXPECT_EQ(err.code, kHostErrorGeneral);
    host::Text text("x");
    err = {1, 0};
    FM_Text_Assign(text.get(), nullptr, kEncodingUTF8, &err);
    EXPECT_EQ(err.code, kHostErrorGeneral);
    err = {1, 0};
    FM_Text_AppendText(text.get(), nullptr, 0, 1, &err);
    EXPECT_EQ(err.code, kHostErrorGeneral);
    EXPECT_EQ(text.ToUTF8(), "x");
    FM_Text_Delete(nullptr, &err); // deleting null is fine
}

} // namespace
