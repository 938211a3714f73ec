/*
 * Checks the frame-table lookups, the genre text rule and the ID3v2.2 id and image-format mappings
 * of id3_frames.h with table-driven cases.
 */
#include "media/id3/taglib/id3_frames.h"

#include <gtest/gtest.h>

namespace vell::id3 {
namespace {

// A name only matches in the form isCode asks for: "Name" with isCode true and "@TIT2" with it
// false both find nothing, and "Title" is not a table name.
TEST(ID3Frames, TableNamesAndCodes) {
    struct Case {
        const char* name;
        bool isCode;
        const char* frame;
    } cases[] = {
        {"Name", false, "TIT2"},
        {"NAME", false, "TIT2"},
        {"disc number", false, "TPOS"},
        {"Album Artist", false, "TPE2"},
        {"Picture", false, "APIC"},
        {"CDID", false, "MCDI"},
        {"BPM", false, "TBPM"},
        {"Title", false, ""},
        {"@TIT2", true, "TIT2"},
        {"@tit2", true, "TIT2"},
        {"@TDRC", true, "TDRC"},
        {"TIT2", true, ""},
        {"@ZZZZ", true, ""},
        {"@TIT", true, ""},
        {"Name", true, ""},
        {"@TIT2", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindID3FrameID(c.name, c.isCode), c.frame) << c.name << " " << c.isCode;
}

TEST(ID3Frames, EveryTableNameComesBackFromItsFrame) {
    // Round trip: each name must find a frame whose table name is the same name, which fails if
    // two names share a frame.
    for (const char* name : {"Name", "Album", "Artist", "Year", "Composer", "Genre", "Track", "Disc Number",
                             "Album Artist", "Copyright", "Publisher", "Picture", "Comment", "CDID", "BPM"})
        EXPECT_STREQ(ID3FrameTableName(FindID3FrameID(name, false)), name);
    // TDRC is reached by no name of its own but still shows as "Year".
    EXPECT_STREQ(ID3FrameTableName("TDRC"), "Year");
    EXPECT_EQ(ID3FrameTableName("TXXX"), nullptr);
}

// Only "(" digits ")" of 3 to 5 characters is rewritten: "(029)" reads as 29, "(1000)" has six
// characters and stays as text, and "(148)" gives none.
TEST(ID3Frames, GenreNumbersInParenthesesBecomeNames) {
    struct Case {
        const char* text;
        std::optional<std::string> shown;
    } cases[] = {
        {"(17)", "Rock"},       {"(0)", "Blues"},         {"(147)", "Synthpop"},
        {"(029)", "Jazz+Funk"}, {"(148)", std::nullopt},  {"(200)", std::nullopt},
        {"(1000)", "(1000)"},   {"(17)Rock", "(17)Rock"}, {"17", "17"},
        {"()", "()"},           {"(RX)", "(RX)"},         {"Indie Pop", "Indie Pop"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ID3GenreText(c.text), c.shown) << c.text;
    EXPECT_EQ(ID3GenreName(148), nullptr);
}

TEST(ID3Frames, Version22IdsReadAsTheirVersion23Forms) {
    EXPECT_EQ(ID3v23FrameID("TT2"), "TIT2");
    EXPECT_EQ(ID3v23FrameID("TYE"), "TYER");
    EXPECT_EQ(ID3v23FrameID("COM"), "COMM");
    EXPECT_EQ(ID3v23FrameID("CRM"), "CRM"); // no ID3v2.3 form
    // A JPEG MIME type gives the three-letter "JPG".
    EXPECT_EQ(ID3v22ImageFormat("image/jpeg"), "JPG");
    EXPECT_EQ(ID3v22ImageFormat("image/png"), "PNG");
    EXPECT_EQ(ID3v22ImageFormat("image/BMP"), "BMP");
}

} // namespace
} // namespace vell::id3
