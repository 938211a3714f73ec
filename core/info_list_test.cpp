/*
 * Exercises the information-list helpers on a small CR-separated list whose indentation gives
 * three levels. "Audio" and "Video:" are level-1 lines; their two-blank children are level 2, and
 * "    Rate" is level 3 under the video "Sample Rate". The tests cover line counting, line-number
 * keys, indexed lines, key-path lookup with notes ignored, and removal of a trailing parenthesised
 * note.
 */
#include "core/info_list.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

// "  Sample Rate (Hz)" has two leading blanks, so its level is 2 / 2 + 1 = 2; the four blanks
// before "Rate" make it level 3.
constexpr std::string_view kSoundInfo = "Format: MPEG Layer 3\r"
                                        "Audio\r"
                                        "  Sample Rate (Hz): 44100\r"
                                        "  Channels: 2\r"
                                        "Video:\r"
                                        "  Sample Rate: 90000\r"
                                        "    Rate: nested";

TEST(InfoList, CountsCarriageReturnsPlusOne) {
    EXPECT_EQ(CountInfoLines(""), 1);
    EXPECT_EQ(CountInfoLines("a\rb\rc"), 3);
    EXPECT_EQ(CountInfoLines("a\nb"), 1); // only CR counts
}

TEST(InfoList, LineNumbers) {
    struct Case {
        std::string_view key;
        int status;
        long number;
    } cases[] = {{"", 0, 0},      {" 12\t", 0, 12}, {"0", 0, 0},           {"1a", 2, 0},
                 {"Audio", 2, 0}, {"-3", 2, 0},     {"99999999999", 0, -1}};
    for (const Case& c : cases) {
        // Starts at 123 so that a call that leaves the number unset shows up in the check.
        long number = 123;
        EXPECT_EQ(ParseLineNumber(c.key, number), c.status) << c.key;
        if (c.status == 0) {
            EXPECT_EQ(number, c.number) << c.key;
        }
    }
}

TEST(InfoList, IndexedLinesGiveValuesOrWholeLines) {
    std::string value;
    ASSERT_EQ(CopyIndexedLine(kSoundInfo, 1, value), 0);
    EXPECT_EQ(value, "MPEG Layer 3");
    ASSERT_EQ(CopyIndexedLine(kSoundInfo, 2, value), 0);
    EXPECT_EQ(value, "Audio");
    ASSERT_EQ(CopyIndexedLine("a: 1\r\nb: 2\nc: 3", 3, value), 0);
    EXPECT_EQ(value, "3");
    EXPECT_EQ(CopyIndexedLine("Rate: 44100", 5, value), kInfoWrongLineOrKey);
}

// Each path is looked up inside the section named by its earlier components, which is why
// "Video/Sample Rate" finds 90000 and not the audio value.
TEST(InfoList, KeyPathsFollowLevelsAndIgnoreNotes) {
    struct Case {
        std::string_view path;
        int status;
        std::string_view value;
    } cases[] = {
        {"Format", 0, "MPEG Layer 3"},
        {"Audio/Sample Rate", 0, "44100"},
        {"Audio/Sample Rate (kHz)", 0, "44100"},
        {"Audio/Channels", 0, "2"},
        {"Video/Sample Rate", 0, "90000"},
        {"Video/Sample Rate/Rate", 0, "nested"},
        {"Audio/Bits", kInfoKeyNotFound, ""},
        {"Channels", kInfoKeyNotFound, ""}, // a level-2 key is not found at level 1
        {"Audio/(Hz)", kInfoWrongKey, ""},
        {"Audio//Channels", kInfoWrongKey, ""},
        {"", kInfoWrongLineOrKey, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(FindKeyPath(kSoundInfo, c.path, value), c.status) << c.path;
        if (c.status == 0) {
            EXPECT_EQ(value, c.value) << c.path;
        }
    }
}

TEST(InfoList, StripTrailingNote) {
    EXPECT_EQ(StripTrailingNote("Sample Rate (Hz)"), "Sample Rate");
    // Trailing blanks are dropped first, then the "(Hz)" group together with the tab and blank
    // before it.
    EXPECT_EQ(StripTrailingNote("Rate\t (Hz)  "), "Rate");
    EXPECT_EQ(StripTrailingNote("(Hz)"), "");
    EXPECT_EQ(StripTrailingNote("   "), "");
    EXPECT_EQ(StripTrailingNote("Rate"), "Rate");
}

} // namespace
} // namespace vell
