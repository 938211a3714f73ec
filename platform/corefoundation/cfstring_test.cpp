/*
 * Tests String's conversions: a round trip through every UTF-8 length, refusal of malformed UTF-8,
 * and lone surrogates that have no UTF-8 form.
 */
#include "platform/corefoundation/cfstring.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::platform::corefoundation {
namespace {

TEST(String, RoundTripsEveryPlane) {
    const std::string utf8 = "A\xC3\xA4\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
    StringRef string = String::CreateWithUTF8(utf8);
    ASSERT_TRUE(string);
    EXPECT_EQ(string->Characters(), u"A\u00E4\u20AC\uFFFF\U0001F600\U0010FFFF");
    // Six characters, the last two outside the first plane, take 8 units, so the bound is 8 × 3 =
    // 24.
    EXPECT_EQ(string->Length(), 8u);
    EXPECT_EQ(string->MaximumUTF8Size(), 24u);
    EXPECT_EQ(string->GetUTF8().value(), utf8);
}

TEST(String, RefusesInvalidUTF8) {
    const char* invalid[] = {
        "\x80",             // stray continuation byte
        "\xC3",             // incomplete
        "\xC0\xAF",         // overlong "/"
        "\xE0\x80\xAF",     // overlong
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xFF",
        "ok\xE2\x82",
    };
    for (const char* text : invalid)
        EXPECT_EQ(String::CreateWithUTF8(text), nullptr) << text;
    // The explicit length keeps the NUL inside the view, so it is decoded as a character instead
    // of ending the text.
    EXPECT_NE(String::CreateWithUTF8(std::string_view("a\0b", 3)), nullptr) << "a NUL is a character";
}

TEST(String, LoneSurrogatesHaveNoUTF8Form) {
    StringRef high = String::CreateWithCharacters(std::u16string{u'a', 0xD800});
    StringRef low = String::CreateWithCharacters(std::u16string{0xDC00, u'a'});
    EXPECT_FALSE(high->GetUTF8());
    EXPECT_FALSE(low->GetUTF8());
    // The lone surrogate still counts as one unit.
    EXPECT_EQ(high->Length(), 2u);
}

} // namespace
} // namespace vell::platform::corefoundation
