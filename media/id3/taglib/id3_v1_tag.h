// The ID3v1 tag at the end of an MP3 file: 128 bytes, "TAG" and fixed fields of Latin-1 text; ID3v1.1
// keeps a track number in the last two bytes of the comment. It is written from the ID3v2 tag's values so
// that the two never disagree.
#pragma once

#include <taglib/id3v2tag.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vell::id3 {

struct ID3v1Record {
    char identifier[3]; // "TAG"
    char title[30];
    char artist[30];
    char album[30];
    char year[4];
    char comment[28];
    uint8_t trackMarker; // 0 before a track number (ID3v1.1); else the comment's 29th byte
    uint8_t track;       // else the comment's 30th byte
    uint8_t genre;       // 255: none
};
static_assert(offsetof(ID3v1Record, identifier) == 0);
static_assert(offsetof(ID3v1Record, title) == 3);
static_assert(offsetof(ID3v1Record, artist) == 33);
static_assert(offsetof(ID3v1Record, album) == 63);
static_assert(offsetof(ID3v1Record, year) == 93);
static_assert(offsetof(ID3v1Record, comment) == 97);
static_assert(offsetof(ID3v1Record, trackMarker) == 125);
static_assert(offsetof(ID3v1Record, track) == 126);
static_assert(offsetof(ID3v1Record, genre) == 127);
static_assert(sizeof(ID3v1Record) == 128);

inline constexpr size_t kID3v1TagSize = sizeof(ID3v1Record);
inline constexpr uint8_t kNoID3v1Genre = 255;

// The values of an ID3v1 tag; texts in Latin-1. A field is empty when its source has no such value. A
// track of 0 or a genre of 255 stands for a value that an ID3v1 tag cannot hold.
struct ID3v1Fields {
    std::optional<std::string> title, artist, album, year, comment;
    std::optional<uint8_t> track, genre;
};

// The fields of a stored tag; none when the bytes are not one. Texts end at their first zero byte.
std::optional<ID3v1Fields> ParseID3v1Tag(std::span<const uint8_t, kID3v1TagSize> bytes);

// A tag of these fields, texts cut to their room; ID3v1.1 when there is a track number.
std::array<uint8_t, kID3v1TagSize> RenderID3v1Tag(const ID3v1Fields& fields);

// The fields an ID3v2 tag gives: the first value of its title, artist and album, the year of its year or
// recording time, its comment (one without a description first), the number its track begins with and
// its genre as a number ("(17)", "17" or the genre's name). Characters outside Latin-1 become "?".
ID3v1Fields ID3v1FieldsOf(const TagLib::ID3v2::Tag& tag);

// The tag to store after the ID3v2 tag changed from `before` to `after`: each field takes the ID3v2
// value; a field whose ID3v2 value was removed is emptied; a field the ID3v2 tag never had keeps the
// stored value. None when no field has a value.
std::optional<ID3v1Fields> UpdatedID3v1Fields(const std::optional<ID3v1Fields>& stored,
                                              const ID3v1Fields& before, const ID3v1Fields& after);

} // namespace vell::id3
