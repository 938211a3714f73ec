/*
 * Checks the scanners of text_scanning.h case by case. For ScanDecimal the tests check the answer,
 * the value and where the position is left. For ReadLine they check line endings, cuts of long
 * lines at UTF-8 boundaries and buffers of 0 and 1 bytes. They also cover StrSep tokens, numeric
 * entities both ways with a round trip, extensions and pipe replacement.
 */
#include "core/texts/text_scanning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vell {
namespace {

TEST(ScanDecimal, ReadsANumberUpToItsTerminator) {
    struct Case {
        const char* text;
        char terminator;
        int status;
        uint32_t value;
        // The offset from the start of the text where the position must be left.
        size_t stop; // where the position is left
    };
    // " 12 :3" skips a blank, reads 12, skips a blank and stops on ":" at offset 4. "1 2" reads 1
    // and skips to "2" at offset 2, which is not the terminator, so the answer is -1. Eleven nines
    // saturate at 0xFFFFFFFF.
    const Case cases[] = {
        {" 12 :3", ':', 0, 12, 4},
        {"12", ':', 0, 12, 2},
        {"", ':', 0, 0, 0},
        {"\t:", ':', 0, 0, 1},
        {"12x", ':', -1, 12, 2},
        {"1 2", ':', -1, 1, 2},
        {"99999999999", ':', 0, 0xFFFFFFFF, 11},
    };
    for (const Case& c : cases) {
        const char* position = c.text;
        // Starting at 7 shows that ScanDecimal resets the value even when no digit comes.
        uint32_t value = 7;
        EXPECT_EQ(ScanDecimal(position, value, c.terminator), c.status) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(position - c.text), c.stop) << c.text;
    }
}

TEST(SkipBlanksReadSign, ConsumesOneMinus) {
    // Only the first "-" is consumed, so "-5" remains.
    const char* text = " \t--5";
    bool negative = false;
    SkipBlanksReadSign(text, negative);
    EXPECT_TRUE(negative);
    EXPECT_STREQ(text, "-5");
    const char* plain = "\n5";
    SkipBlanksReadSign(plain, negative);
    EXPECT_FALSE(negative);
    EXPECT_STREQ(plain, "\n5") << "stops at other control characters";
}

// Reads lines until ReadLine answers 0 and checks that each answer is the text length plus one.
// The cap of 100 lines stops a call that never advances from looping forever.
std::vector<std::string> Lines(const std::string& data, size_t size) {
    std::vector<std::string> lines;
    const char* position = data.data();
    const char* end = data.data() + data.size();
    std::vector<char> buffer(size);
    while (size_t length = ReadLine(position, end, buffer.data(), size)) {
        EXPECT_EQ(length, std::strlen(buffer.data()) + 1);
        lines.emplace_back(buffer.data());
        if (lines.size() > 100)
            break;
    }
    return lines;
}

TEST(ReadLine, SplitsAtEveryLineEnding) {
    EXPECT_EQ(Lines("a\nb\rc\r\nd", 16), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Lines("a\n\nb\n", 16), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Lines("", 16), std::vector<std::string>{});
}

TEST(ReadLine, CutsLongLinesWithoutLosingOrSplittingAnything) {
    // With room 3, "abcdefg" comes out as "abc", "def" and "g". The newline is consumed with "g",
    // because that piece ends the line.
    EXPECT_EQ(Lines("abcdefg\nh", 4), (std::vector<std::string>{"abc", "def", "g", "h"}));
    // A line that fills the buffer exactly: its ending is consumed, no empty line follows.
    EXPECT_EQ(Lines("abc\r\nd", 4), (std::vector<std::string>{"abc", "d"}));
    // "ä" is two bytes: a 3-byte room holds "a" and one "ä", never half of one.
    EXPECT_EQ(Lines("a\xC3\xA4\xC3\xA4", 4), (std::vector<std::string>{"a\xC3\xA4", "\xC3\xA4"}));
}

// A 1-byte buffer gets only a terminator, and a 0-byte null buffer is not touched. Both answer 1.
TEST(ReadLine, TinyBuffers) {
    const char data[] = "abc";
    const char* position = data;
    char buffer[1] = {'#'};
    EXPECT_EQ(ReadLine(position, data + 3, buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(ReadLine(position, data + 3, nullptr, 0), 1u);
}

// The two semicolons give an empty token, and once the text is used up the position stays null.
TEST(StrSep, SplitsTokens) {
    char text[] = "a,b;;c";
    char* position = text;
    std::vector<std::string> tokens;
    while (char* token = StrSep(&position, ",;"))
        tokens.emplace_back(token);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(StrSep(&position, ","), nullptr);
}

TEST(NumericEntities, EncodeAndDecode) {
    EXPECT_EQ(EncodeNumericEntities("a#b&c\nd\re"), "a&#35;b&#38;c&#10;d&#13;e");
    // "&#38c" decodes without its ";".
    EXPECT_EQ(DecodeNumericEntities("a&#35;b&#38c&#10;"), "a#b&c\n");
    EXPECT_EQ(DecodeNumericEntities("&#300;"), "?");
    EXPECT_EQ(DecodeNumericEntities("&#0;x"), "?x") << "a NUL would end the text";
    // "&#" without a digit, a hexadecimal form and a lone "&" are all kept as they are.
    EXPECT_EQ(DecodeNumericEntities("&#;&#x41;&"), "&#;&#x41;&");
    EXPECT_EQ(DecodeNumericEntities("&#99999999999999999999;"), "?");
    const char* original = "# & \r\n plain";
    EXPECT_EQ(DecodeNumericEntities(EncodeNumericEntities(original).c_str()), original);
}

// "README" has no dot, so the answer points 6 bytes in, at its terminator.
TEST(SmallHelpers, ExtensionAndPipes) {
    EXPECT_STREQ(GetExtension("photo.tar.gz"), "gz");
    const char* none = "README";
    EXPECT_EQ(GetExtension(none), none + 6);
    EXPECT_EQ(GetExtension(nullptr), nullptr);
    char text[] = "a|b||c";
    PipesToSpaces(text);
    EXPECT_STREQ(text, "a b  c");
}

} // namespace
} // namespace vell
