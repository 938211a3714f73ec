/*
 * Checks the text helpers from code_texts.h and the length-prefixed string conversions, each test
 * feeding fixed inputs and comparing the results with literal expectations.
 */
#include "core/texts/code_texts.h"
#include "core/texts/pascal_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vell {
namespace {

TEST(CodeTexts, FourCharCodes) {
    EXPECT_EQ(FourCharCodeToText(FourCC(0x4A504547)), "JPEG");
    // The expected text still has four characters, with a blank in place of the first byte.
    EXPECT_EQ(FourCharCodeToText(FourCC(0x0A414243)), " ABC");
    EXPECT_EQ(FourCharCodeToText(FourCC(0)), "    ");
}

TEST(CodeTexts, HexTempNameAndByteSwap) {
    EXPECT_EQ(FormatHex32(0x1A2B), "00001A2B");
    EXPECT_EQ(FormatHex32(0xFFFFFFFF), "FFFFFFFF");
    // rfind with start 0 can only match at position 0, so this checks that the name begins with
    // "temp-".
    EXPECT_EQ(MakeTempName().rfind("temp-", 0), 0u);
    // Being a static_assert, this also requires ByteSwap32 to be usable at compile time.
    static_assert(ByteSwap32(0x11223344) == 0x44332211);
}

TEST(PascalStrings, ConvertAndAppendWithin255Bytes) {
    PascalString p;
    CStrToPStr(p, "abc");
    EXPECT_EQ(p[0], 3);
    char c[256];
    PStrToCStr(c, p);
    EXPECT_STREQ(c, "abc");

    // 254 bytes, then a two-byte character: it does not fit whole and is left out.
    std::string text(254, 'x');
    // 254 + 2 is 256 bytes, one over the limit, so the cut falls before the character's lead byte,
    // at 254.
    CStrToPStr(p, (text + "\xC3\xA4").c_str());
    EXPECT_EQ(p[0], 254);

    PascalString tail;
    CStrToPStr(tail, "\xC3\xA4!");
    // With 254 bytes used, 1 byte is free; the byte behind it is a continuation, so
    // Utf8PrefixLength keeps 0 bytes of tail, and the "!" after the character is lost with it.
    PStrAppend(p, tail);
    EXPECT_EQ(p[0], 254) << "the umlaut would be split at 255 bytes";
    CStrToPStr(tail, "!");
    PStrAppend(p, tail);
    EXPECT_EQ(p[0], 255);
    PStrToCStr(c, p);
    EXPECT_EQ(std::strlen(c), 255u);
}

} // namespace
} // namespace vell
