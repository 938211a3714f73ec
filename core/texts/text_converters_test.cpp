/*
 * Checks the shared behaviour of the text converters: UTF-16 in machine and big-endian order,
 * refusal of lone surrogates, incomplete or overlong UTF-8 and unmappable Latin-1, null and empty
 * inputs, and a text long enough to outgrow a first output buffer.
 */
#include "core/texts/text_converters.h"

#include <gtest/gtest.h>

#include <string>

namespace vell {
namespace {

TEST(TextConverters, UTF16ToUTF8InBothByteOrders) {
    const char16_t machine[] = u"A\u00E4\u20AC\U0001F600";
    // Subtracting 2 drops the terminating unit from the byte count.
    auto utf8 = UTF16ToUTF8(machine, sizeof machine - 2);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(*utf8, "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");

    // Big-endian units: "H", "é", and the surrogate pair D83D DE00, which encodes U+1F600.
    const unsigned char bigEndian[] = {0x00, 'H', 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00};
    auto fromBig = UTF16BEToUTF8(bigEndian, sizeof bigEndian);
    ASSERT_TRUE(fromBig);
    EXPECT_EQ(*fromBig, "H\xC3\xA9\xF0\x9F\x98\x80");
    // An odd last byte is ignored.
    EXPECT_EQ(UTF16BEToUTF8(bigEndian, 3).value(), "H");
}

TEST(TextConverters, RefuseMalformedInput) {
    // 0xD800 is a high surrogate followed by "b" rather than a low one.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_FALSE(UTF16ToUTF8(lone, sizeof lone));
    EXPECT_FALSE(UTF8ToUTF16("\xC3", 1)) << "incomplete sequence";
    EXPECT_FALSE(UTF8ToUTF16("\xC0\xAF", 2)) << "overlong form";
    EXPECT_FALSE(UTF8ToLatin1("\xFF", 1));
}

TEST(TextConverters, Latin1BothWays) {
    EXPECT_EQ(Latin1ToUTF8("caf\xE9", 4).value(), "caf\xC3\xA9");
    EXPECT_EQ(UTF8ToLatin1("caf\xC3\xA9", 5).value(), "caf\xE9");
    EXPECT_FALSE(UTF8ToLatin1("\xE2\x82\xAC", 3)) << "the euro sign has no Latin-1 form";
}

TEST(TextConverters, UTF8ToUTF16AndEmptyTexts) {
    EXPECT_EQ(UTF8ToUTF16("a\xF0\x9F\x98\x80", 5).value(), u"a\U0001F600");
    EXPECT_EQ(UTF8ToUTF16("", 0).value(), u"");
    EXPECT_EQ(UTF16ToUTF8(u"", 0).value(), "");
    EXPECT_EQ(Latin1ToUTF8(nullptr, 0).value(), "");
    EXPECT_FALSE(Latin1ToUTF8(nullptr, 3));
}

TEST(TextConverters, GrowTheOutputForLongTexts) {
    // Each "é" becomes two UTF-8 bytes, so 10000 bytes of input yield 20000 bytes of output.
    std::string latin1(10000, '\xE9');
    auto utf8 = Latin1ToUTF8(latin1.data(), latin1.size());
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->size(), 20000u);
    auto back = UTF8ToLatin1(utf8->data(), utf8->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, latin1);
}

} // namespace
} // namespace vell
