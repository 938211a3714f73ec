/*
 * Tests the ID3v1 codec and the mapping of ID3v2 frames onto ID3v1 fields. Parse and Render wrap
 * the fixed-size span and array interfaces so that the tests work on plain Bytes. The round trips
 * check that parsing and then rendering gives back the same bytes for version 1.0 and 1.1 tags.
 * They also check that a track number cuts the comment short and that a changed first byte refuses
 * the tag. The second test builds TagLib ID3v2 tags with one TCON or TRCK frame each and checks
 * the genre and track that ID3v1FieldsOf picks.
 */
#include "media/id3/taglib/id3_v1_tag.h"

#include "testing/media_test_fixtures.h"

#include <taglib/textidentificationframe.h>

#include <gtest/gtest.h>

namespace vell::id3 {
namespace {

using testing::Bytes;
using testing::Id3v1Tag;

std::optional<ID3v1Fields> Parse(const Bytes& bytes) {
    // Only the first kID3v1TagSize bytes are viewed, so `bytes` must hold at least that many.
    return ParseID3v1Tag(std::span<const uint8_t, kID3v1TagSize>(bytes.data(), kID3v1TagSize));
}

Bytes Render(const ID3v1Fields& fields) {
    const std::array<uint8_t, kID3v1TagSize> bytes = RenderID3v1Tag(fields);
    return Bytes(bytes.begin(), bytes.end());
}

TEST(ID3v1Tags, VersionsOneAndOnePointOneRoundTrip) {
    const std::string comment30 = "a comment of thirty characters";
    // A track of 0 keeps the whole 30-character comment (version 1.0), and both a track of 0 and a
    // genre of 255 parse as absent fields.
    const Bytes v10 = Id3v1Tag("Title", "Artist", "Album", "1999", comment30, 0, 255);
    const std::optional<ID3v1Fields> fields10 = Parse(v10);
    ASSERT_TRUE(fields10);
    EXPECT_EQ(fields10->comment, comment30);
    EXPECT_FALSE(fields10->track);
    EXPECT_FALSE(fields10->genre);
    EXPECT_EQ(Render(*fields10), v10);

    // The 40-character title is stored cut to 30 characters, and the empty artist parses as no
    // artist at all.
    const Bytes v11 = Id3v1Tag(std::string(40, 't'), "", "Album", "2001", "note", 12, 17);
    const std::optional<ID3v1Fields> fields11 = Parse(v11);
    ASSERT_TRUE(fields11);
    EXPECT_EQ(fields11->title, std::string(30, 't'));
    EXPECT_FALSE(fields11->artist);
    EXPECT_EQ(fields11->track, 12);
    EXPECT_EQ(fields11->genre, 17);
    EXPECT_EQ(Render(*fields11), v11);

    // A track number takes the last two bytes of a long comment.
    ID3v1Fields both = *fields10;
    both.track = 3;
    // With a track set, the 30-character comment renders as its first 28 characters followed by
    // the track bytes.
    EXPECT_EQ(Render(both), Id3v1Tag("Title", "Artist", "Album", "1999", comment30.substr(0, 28), 3, 255));

    Bytes notATag = v11;
    // Changing the first identifying byte makes Parse refuse the block.
    notATag[0] = 'X';
    EXPECT_FALSE(Parse(notATag));
}

TEST(ID3v1Tags, TracksAndGenresFromVersion2Texts) {
    struct Case {
        const char* text;
        uint8_t genre;
    } genres[] = {
        {"(17)", 17}, {"17", 17},   {"Rock", 17},  {"rOCK", 17},       {"(17)Rock", 17}, {"(0)", 0},
        {"255", 255}, {"300", 255}, {"(RX)", 255}, {"Indie Pop", 255}, {"17 ", 255},     {"", 255},
    };
    // The cases show that a number in parentheses, a bare number or a genre name in any letter
    // case each give 17. Out-of-range numbers, unknown names, a trailing space and empty text give
    // 255, which means no genre.
    for (const Case& c : genres) {
        TagLib::ID3v2::Tag tag;
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TCON", TagLib::String::Latin1);
        frame->setText(c.text);
        tag.addFrame(frame); // the tag owns its frames
        EXPECT_EQ(ID3v1FieldsOf(tag).genre, c.genre) << c.text;
    }
    struct TrackCase {
        const char* text;
        uint8_t track;
    } tracks[] = {{"7", 7}, {"7/12", 7}, {"255", 255}, {"256", 0}, {"x", 0}};
    for (const TrackCase& c : tracks) {
        TagLib::ID3v2::Tag tag;
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TRCK", TagLib::String::Latin1);
        frame->setText(c.text);
        tag.addFrame(frame);
        EXPECT_EQ(ID3v1FieldsOf(tag).track, c.track) << c.text;
    }
}

} // namespace
} // namespace vell::id3
