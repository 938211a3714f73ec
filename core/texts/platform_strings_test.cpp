/*
 * Round-trips a text through the platform string conversions and checks their status codes, that
 * failures leave the output values as they were, and the size limit on UTF-8 results.
 */
#include "core/texts/platform_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace vell {
namespace {

TEST(PlatformStrings, UTF8ToStringAndBack) {
    platform::corefoundation::StringRef string;
    // The text mixes ASCII, two-byte characters and a four-byte character, which must come back as
    // a surrogate pair in UTF-16 and as the same bytes in UTF-8.
    ASSERT_EQ(CStringToCFString("Gr\xC3\xBC\xC3\x9F"
                                "e \xF0\x9F\x98\x80",
                                string)
                  .code(),
              0);
    EXPECT_EQ(string->Characters(), u"Grüße \U0001F600");
    std::string utf8 = "old";
    ASSERT_EQ(CFStringToUTF8(string, utf8).code(), 0);
    EXPECT_EQ(utf8, "Gr\xC3\xBC\xC3\x9F"
                    "e \xF0\x9F\x98\x80");
    std::u16string characters;
    ASSERT_EQ(CFStringToUnicode(string, characters).code(), 0);
    EXPECT_EQ(characters, u"Grüße \U0001F600");
}

TEST(PlatformStrings, StatusCodes) {
    platform::corefoundation::StringRef string = platform::corefoundation::String::CreateWithUTF8("keep");
    EXPECT_EQ(CStringToCFString(nullptr, string).code(), -50);
    // A lead byte followed by "(" is an incomplete sequence, so the string cannot be made.
    EXPECT_EQ(CStringToCFString("bad \xC3(", string).code(), -4960);
    EXPECT_EQ(string->Characters(), u"keep") << "a failure leaves the string as it was";

    std::string utf8 = "keep";
    EXPECT_EQ(CFStringToUTF8(nullptr, utf8).code(), -50);
    std::u16string characters;
    EXPECT_EQ(CFStringToUnicode(nullptr, characters).code(), -50);
    EXPECT_EQ(UnicodeToUTF8(nullptr, 0, utf8).code(), -50);
    // 0xDC00 is a second surrogate half with no first half before it.
    const char16_t lone[] = {u'a', 0xDC00};
    EXPECT_EQ(UnicodeToUTF8(lone, 2, utf8).code(), -4960);
    EXPECT_EQ(utf8, "keep");
    EXPECT_EQ(UnicodeToUTF8(u"ok", 2, utf8).code(), 0);
    EXPECT_EQ(utf8, "ok");
}

TEST(PlatformStrings, LargestUTF8SizeIsLimited) {
    // 10922 units may take 32766 bytes: accepted; 10923 may take 32769: refused with -108.
    std::string utf8;
    std::u16string fits(10922, u'a');
    EXPECT_EQ(UnicodeToUTF8(fits.data(), fits.size(), utf8).code(), 0);
    // Each "a" takes one byte, so the result has 10922 bytes, even though the limit is judged at
    // three bytes per unit.
    EXPECT_EQ(utf8.size(), 10922u);
    std::u16string tooLarge(10923, u'a');
    EXPECT_EQ(UnicodeToUTF8(tooLarge.data(), tooLarge.size(), utf8).code(), -108);
    // CFStringToUTF8 applies the same limit directly.
    EXPECT_EQ(CFStringToUTF8(platform::corefoundation::String::CreateWithCharacters(tooLarge), utf8).code(), -108);
}

} // namespace
} // namespace vell
