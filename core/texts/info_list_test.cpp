/*
 * Runs the information-list functions on a small list with three levels and a unit note, checking
 * line counts, line-number keys, indexed lines, and key paths with their status codes and
 * messages.
 */
#include "core/texts/info_list.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

// Levels come from leading blanks: "Format", "Audio" and "Video" are level 1, the two-blank lines
// level 2, and "Rate" level 3; every line ends in CR only.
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
        std::optional<long> number;
    } cases[] = {{"", 0},
                 {" 12\t", 12},
                 {"0", 0},
                 {"1a", std::nullopt},
                 {"Audio", std::nullopt},
                 {"-3", std::nullopt},
                 {"99999999999", -1}};
    // The cases expect none for a key with a sign or a letter, 0 for the empty key, and -1 for
    // eleven digits, which exceed an int.
    for (const Case& c : cases)
        EXPECT_EQ(ParseLineNumber(c.key), c.number) << c.key;
}

TEST(InfoList, IndexedLinesGiveValuesOrWholeLines) {
    EXPECT_EQ(CopyIndexedLine(kSoundInfo, 1).value(), "MPEG Layer 3");
    EXPECT_EQ(CopyIndexedLine(kSoundInfo, 2).value(), "Audio");
    EXPECT_EQ(CopyIndexedLine("a: 1\r\nb: 2\nc: 3", 3).value(), "3");
    EXPECT_EQ(CopyIndexedLine("Rate: 44100", 5).code(), err::kUnknownError);
}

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
        {"Audio/Bits", -43, "Requested key was not found."},
        {"Channels", -43, "Requested key was not found."}, // a level-2 key is not found at level 1
        {"Audio/(Hz)", -2, "Wrong key."},
        {"Audio//Channels", -2, "Wrong key."},
        {"", -1, "Wrong line or key."},
    };
    // Failures compare the message instead of the value. The cases expect the note to be ignored
    // on either side, a level-3 value under Video's Sample Rate, -2 for a component that is empty
    // after note stripping or between two slashes, and -1 for the empty path.
    for (const Case& c : cases) {
        Result<std::string> value = FindKeyPath(kSoundInfo, c.path);
        EXPECT_EQ(value.code(), c.status) << c.path;
        if (c.status == 0)
            EXPECT_EQ(*value, c.value) << c.path;
        else
            EXPECT_EQ(value.status().message(), c.value) << c.path;
    }
}

TEST(InfoList, StripTrailingNote) {
    EXPECT_EQ(StripTrailingNote("Sample Rate (Hz)"), "Sample Rate");
    EXPECT_EQ(StripTrailingNote("Rate\t (Hz)  "), "Rate");
    // A note alone leaves nothing.
    EXPECT_EQ(StripTrailingNote("(Hz)"), "");
    EXPECT_EQ(StripTrailingNote("   "), "");
    EXPECT_EQ(StripTrailingNote("Rate"), "Rate");
}

} // namespace
} // namespace vell
