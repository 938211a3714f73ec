/*
 * Table tests of the texts that parse, the texts that fail, and how ParseChannelKeyword moves its
 * cursor.
 */
#include "media/movies/track_channel_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace vell::movies {
namespace {

TEST(TrackChannelText, TextsThatParse) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* text;
        int32_t track;
        int32_t channel;
    };
    // The cases show leading zeros ("07/0"), keywords in any case, and saturation of both the
    // track and the channel.
    for (const Case& c :
         {Case{"1", 1, kAllChannels}, Case{" \r+2 \r", 2, kAllChannels}, Case{"1/LEFT", 1, 0},
          Case{"1/right", 1, 1}, Case{"3/All", 3, kAllChannels}, Case{"2/lEfT \r", 2, 0}, Case{"+1/+2", 1, 2},
          Case{"1/12\r", 1, 12}, Case{"1/123", 1, 123}, Case{"07/0", 7, 0},
          Case{"99999999999", kMax, kAllChannels}, Case{"1/99999999999", 1, kMax}}) {
        Result<TrackChannel> parsed = ParseTrackChannelText(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->track, c.track) << c.text;
        EXPECT_EQ(parsed->channel, c.channel) << c.text;
    }
}

TEST(TrackChannelText, TextsThatDoNot) {
    // Only '+' is accepted as a sign, and blanks are allowed only at the two ends, so "-1", "1
    // /LEFT" and "1/ LEFT" all fail.
    for (const char* text : {"", "  \r", "+", "/", "/1", "1/", "1 2", "1 /LEFT", "1/ LEFT", "1/LEFTX", "a",
                             "1a", "1/+", "1/-1", "++1", "1//2", "-1", "1/2/3", "1/2 x"})
        EXPECT_EQ(ParseTrackChannelText(text).code(), err::kParamError) << '"' << text << '"';
}

TEST(TrackChannelText, KeywordMovesTheCursorPastWhatItReads) {
    std::string_view cursor = "Right rest";
    EXPECT_EQ(ParseChannelKeyword(cursor).value(), 1);
    // The keyword match ignores case and consumes exactly five characters.
    EXPECT_EQ(cursor, " rest");
    cursor = "+7x";
    EXPECT_EQ(ParseChannelKeyword(cursor).value(), 7);
    EXPECT_EQ(cursor, "x");
    // "RIG" is long enough for the keyword check but matches none and has no digits; every failure
    // here leaves the cursor untouched.
    for (std::string_view unread : {"x", "+x", "", "RIG"}) {
        cursor = unread;
        EXPECT_EQ(ParseChannelKeyword(cursor).code(), err::kParamError) << unread;
        EXPECT_EQ(cursor, unread);
    }
}

} // namespace
} // namespace vell::movies
