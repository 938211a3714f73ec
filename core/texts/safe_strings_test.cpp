/*
 * Checks the bounded string helpers against exact bytes and status codes: where Utf8PrefixLength
 * may cut a UTF-8 text, how SafeStrCopy, SafeStrCat, SafeStrPrintf and FormatString cut on a
 * character boundary, and which arguments SafeStrCopy, SafeStrCat, SafeStrLength and SafeStrPrintf
 * refuse. It also checks that SafeWStrCopy keeps UTF-16 surrogate pairs whole, and covers StrDup
 * and the case converters. Destinations start filled with '#' so that a missing write or
 * terminator shows up in the comparison.
 */
#include "core/texts/safe_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vell {
namespace {

// "ä" is two bytes, "€" three, "😀" four.
const char kMixed[] = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a ä € 😀 z: 1+2+3+4+1 bytes

// Each expected value is the largest character boundary not above max; for max 5 the boundaries 0,
// 1 and 3 fit and 6 does not, so the answer is 3.
TEST(Utf8Cut, KeepsWholeCharactersAtEveryCut) {
    // The text has 11 bytes, so the loop runs max from 0 to 11 and uses all 12 entries of
    // expected.
    const size_t length = std::strlen(kMixed);
    // Character boundaries of kMixed: 0, 1, 3, 6, 10, 11.
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11};
    for (size_t max = 0; max <= length; ++max)
        EXPECT_EQ(Utf8PrefixLength(kMixed, length, max), expected[max]) << "max " << max;
}

// \xE9 starts a three-byte form, but "s" does not continue it, so no character is split and the
// cut at 4 stays where it is.
TEST(Utf8Cut, LeavesBytesThatAreNotUtf8) {
    // Latin-1 bytes and stray continuation bytes have no characters to protect.
    const char latin1[] = "caf\xE9s";
    EXPECT_EQ(Utf8PrefixLength(latin1, 5, 4), 4u);
    const char stray[] = "\x80\x80\x80\x80\x80";
    EXPECT_EQ(Utf8PrefixLength(stray, 5, 3), 3u);
}

// One copy case: size is the destination size handed to SafeStrCopy, including room for the
// terminator, and status is the code it must answer.
struct CopyCase {
    const char* src;
    size_t size;
    const char* expected;
    int32_t status;
};

TEST(SafeStrCopy, CopiesOrCutsOnACharacterBoundary) {
    // A size of 5 leaves 4 bytes of text, so "0123" fits whole and a size of 1 holds only the
    // terminator. For kMixed, a size of 6 leaves 5 bytes, and the euro sign, which ends at byte 6,
    // is dropped. A size of 10 leaves 9 bytes, and the emoji, which ends at byte 10, is dropped.
    const CopyCase cases[] = {
        {"0123456789", 5, "0123", err::kStrTruncated},
        {"0123", 5, "0123", err::kNoError},
        {"", 1, "", err::kNoError},
        {"x", 1, "", err::kStrTruncated},
        {kMixed, 6, "a\xC3\xA4", err::kStrTruncated},             // would split the euro sign
        {kMixed, 7, "a\xC3\xA4\xE2\x82\xAC", err::kStrTruncated}, // the euro sign fits exactly
        {kMixed, 10, "a\xC3\xA4\xE2\x82\xAC", err::kStrTruncated},
    };
    for (const CopyCase& c : cases) {
        char dest[32];
        // Filling with '#' means the expected string can only match if SafeStrCopy writes its own
        // terminator.
        std::memset(dest, '#', sizeof dest);
        EXPECT_EQ(SafeStrCopy(dest, c.size, c.src).code(), c.status) << c.src << " into " << c.size;
        EXPECT_STREQ(dest, c.expected);
    }
}

// A size of 0 or 0x80000000 is refused before anything is written. A null source with a usable
// size still leaves an empty text.
TEST(SafeStrCopy, RefusesBadArgumentsWithoutWriting) {
    char dest[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(SafeStrCopy(dest, 0, "abc").code(), err::kStrInvalidArgument);
    EXPECT_EQ(dest[0], '#');
    EXPECT_EQ(SafeStrCopy(dest, size_t{0x80000000}, "abc").code(), err::kStrInvalidArgument);
    EXPECT_EQ(dest[0], '#');
    EXPECT_EQ(SafeStrCopy(dest, sizeof dest, nullptr).code(), err::kStrInvalidArgument);
    EXPECT_STREQ(dest, "");
}

// With 8 bytes in all, 7 hold text. "abcd" uses 4, and the remaining 3 take exactly one three-byte
// euro sign.
TEST(SafeStrCat, AppendsWithinTheTotalSize) {
    char dest[8] = "ab";
    EXPECT_EQ(SafeStrCat(dest, sizeof dest, "cd").code(), err::kNoError);
    EXPECT_STREQ(dest, "abcd");
    EXPECT_EQ(SafeStrCat(dest, sizeof dest, "\xE2\x82\xAC\xE2\x82\xAC").code(), err::kStrTruncated);
    EXPECT_STREQ(dest, "abcd\xE2\x82\xAC") << "only the first euro sign fits in 7 bytes";
}

// No terminator lies within the 4 bytes, so the append is refused and the bytes stay as they were.
TEST(SafeStrCat, RefusesADestinationWithoutTerminator) {
    char dest[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(SafeStrCat(dest, sizeof dest, "x").code(), err::kStrInvalidArgument);
    EXPECT_EQ(std::string(dest, 4), "abcd");
}

// The size counts the terminator: "abc" needs 4. With 3 the call fails and still sets the length
// to 0.
TEST(SafeStrLength, NeedsATerminatorWithinSize) {
    size_t length = 99;
    EXPECT_EQ(SafeStrLength("abc", 4, &length).code(), err::kNoError);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(SafeStrLength("abc", 3, &length).code(), err::kStrInvalidArgument);
    EXPECT_EQ(length, 0u);
}

// Six bytes leave room for 5: "12" and one two-byte umlaut use 4, and the second umlaut would need
// 6.
TEST(SafeStrPrintf, CutsOnACharacterBoundary) {
    char dest[6];
    EXPECT_EQ(SafeStrPrintf(dest, sizeof dest, "%s", "ok").code(), err::kNoError);
    EXPECT_STREQ(dest, "ok");
    EXPECT_EQ(SafeStrPrintf(dest, sizeof dest, "%d%s", 12, "\xC3\xA4\xC3\xA4").code(), err::kStrTruncated);
    EXPECT_STREQ(dest, "12\xC3\xA4") << "the second umlaut would be split";
    EXPECT_EQ(SafeStrPrintf(dest, 0, "%d", 1).code(), err::kStrInvalidArgument);
}

// The answer is the full formatted length, 1 + 3 = 4 bytes. The 3 bytes of room hold "a" but not
// the whole euro sign.
TEST(FormatString, AnswersTheFullLengthAndCutsCleanly) {
    char dest[4];
    EXPECT_EQ(FormatString(dest, sizeof dest, "a%s", "\xE2\x82\xAC"), 4);
    EXPECT_STREQ(dest, "a");
}

// Four units leave room for 3: "a", "b" and the high half of the pair. That half alone is dropped,
// so "ab" remains. Eight units hold all 5 units and the terminator.
TEST(SafeWStrCopy, KeepsSurrogatePairsTogether) {
    const char16_t src[] = u"ab\U0001F600c";
    char16_t dest[4];
    EXPECT_EQ(SafeWStrCopy(dest, 4, src).code(), err::kStrTruncated);
    EXPECT_EQ(std::u16string(dest), u"ab") << "the pair's first half alone is dropped";
    char16_t wide[8];
    EXPECT_EQ(SafeWStrCopy(wide, 8, src).code(), err::kNoError);
    EXPECT_EQ(std::u16string(wide), src);
}

// The case converters change only letters; the digit and the blank stay as they are.
TEST(PlainStrings, DupAndCase) {
    EXPECT_FALSE(StrDup(nullptr).has_value());
    EXPECT_EQ(StrDup("x").value(), "x");
    char text[] = "MiXed 1";
    StrToUpper(text);
    EXPECT_STREQ(text, "MIXED 1");
    StrToLower(text);
    EXPECT_STREQ(text, "mixed 1");
}

} // namespace
} // namespace vell
