/*
 * Converts between the 128-byte ID3v1 record and ID3v1Fields, and derives those fields from an
 * ID3v2 tag. ParseID3v1Tag copies the bytes into an ID3v1Record and reads each text up to its
 * first zero byte; RenderID3v1Tag fills a zeroed record the other way. ID3v1FieldsOf reads the
 * ID3v2 text and comment frames as Latin-1 and turns track and genre text into bytes.
 * UpdatedID3v1Fields merges a stored tag with the fields taken before and after an ID3v2 change,
 * so callers take ID3v1FieldsOf on both sides of the change.
 */
#include "media/id3/taglib/id3_v1_tag.h"

#include "media/id3/taglib/id3_frames.h"

#include <taglib/commentsframe.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vell::id3 {
namespace {

using TagLib::ID3v2::Frame;

// Calls visit with each field of the record, so that every rule applies to all of them alike.
template <class Visit>
void ForEachField(Visit visit) {
    // Each member must be listed here; one left out is never copied by UpdatedID3v1Fields and
    // stays empty.
    visit(&ID3v1Fields::title);
    visit(&ID3v1Fields::artist);
    visit(&ID3v1Fields::album);
    visit(&ID3v1Fields::year);
    visit(&ID3v1Fields::comment);
    visit(&ID3v1Fields::track);
    visit(&ID3v1Fields::genre);
}

// A field's text: its bytes up to the first zero byte.
std::optional<std::string> StoredText(std::span<const uint8_t> field) {
    // A field whose first byte is zero gives no value rather than an empty string; one with no
    // zero byte gives all of its bytes, e.g. a 30-byte title.
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return end == field.begin() ? std::nullopt : std::optional(std::string(field.begin(), end));
}

template <size_t N>
std::optional<std::string> StoredText(const char (&field)[N]) {
    // N is the whole array, so a text that fills it without a terminator is read in full.
    return StoredText(std::span(reinterpret_cast<const uint8_t*>(field), N));
}

template <size_t N>
void PutText(char (&field)[N], const std::optional<std::string>& text) {
    // Copies at most N bytes and no terminator; shorter text leaves the rest as it was, which
    // RenderID3v1Tag has zeroed. No value leaves the field untouched.
    if (text)
        std::memcpy(field, text->data(), std::min(N, text->size()));
}

std::string Latin1(const TagLib::String& text) {
    std::string latin1;
    // Code points below 256 are the same byte in Latin-1: 'é' (233) stays and '€' (8364) becomes
    // '?'.
    for (const wchar_t c : text)
        latin1 += c < 256 ? static_cast<char>(c) : '?';
    return latin1;
}

// The first value of the first text frame of that id.
std::optional<TagLib::String> FirstText(const TagLib::ID3v2::Tag& tag, const char* id) {
    // Frames of the id that are not text frames are skipped; a text frame with no values gives an
    // empty string, so the field still counts as present.
    for (const Frame* frame : tag.frameList(id))
        if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame))
            return text->fieldList().isEmpty() ? TagLib::String() : text->fieldList().front();
    return std::nullopt;
}

std::optional<std::string> FirstLatin1Text(const TagLib::ID3v2::Tag& tag, const char* id) {
    const std::optional<TagLib::String> text = FirstText(tag, id);
    return text ? std::optional(Latin1(*text)) : std::nullopt;
}

std::optional<std::string> Comment(const TagLib::ID3v2::Tag& tag) {
    const TagLib::ID3v2::CommentsFrame* chosen = nullptr;
    for (const Frame* frame : tag.frameList("COMM")) {
        const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame);
        // The first comment frame is kept unless it has a description and a later one has none;
        // the first description-less frame found is then never replaced.
        if (comment && (!chosen || (!chosen->description().isEmpty() && comment->description().isEmpty())))
            chosen = comment;
    }
    return chosen ? std::optional(Latin1(chosen->text())) : std::nullopt;
}

// The number at the start of the text when it is one from 0 to 255.
std::optional<uint8_t> LeadingByte(const std::string& text) {
    size_t digits = 0;
    unsigned int n = 0;
    // The loop stops one digit after n passes 255, so long digit runs cannot overflow: "300" gives
    // none, "12/15" gives 12.
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) && n <= 255)
        n = n * 10 + static_cast<unsigned int>(text[digits++] - '0');
    if (digits == 0 || n > 255)
        return std::nullopt;
    return static_cast<uint8_t>(n);
}

uint8_t TrackByte(const std::string& track) {
    // A track with no leading number, or one above 255, becomes 0, the value ID3v1 cannot hold.
    return LeadingByte(track).value_or(0);
}

// "(17)...", "17" and "Rock" are genre 17.
uint8_t GenreByte(const std::string& genre) {
    // The number must sit between '(' and ')'; without ')', the substring is empty and gives none.
    // The to_string test rejects "(017)" but takes "(17)Rock" as 17.
    if (genre.size() > 2 && genre[0] == '(') {
        const size_t close = genre.find(')');
        const std::string number = genre.substr(1, close == std::string::npos ? 0 : close - 1);
        if (const std::optional<uint8_t> n = LeadingByte(number); n && std::to_string(*n) == number)
            return *n;
    }
    // Only the whole text as a plain number counts: "17" gives 17, while "17x" goes on to the name
    // lookup.
    if (const std::optional<uint8_t> n = LeadingByte(genre); n && std::to_string(*n) == genre)
        return *n;
    // A name that ID3GenreNumber gives no number for becomes 255, no genre.
    return ID3GenreNumber(genre).value_or(kNoID3v1Genre);
}

bool IsEmpty(const ID3v1Fields& fields) {
    auto blank = [](const std::optional<std::string>& text) { return !text || text->empty(); };
    // A track of 0 and a genre of 255 count as blank, just as a missing value does.
    return blank(fields.title) && blank(fields.artist) && blank(fields.album) && blank(fields.year) &&
           blank(fields.comment) && fields.track.value_or(0) == 0 &&
           fields.genre.value_or(kNoID3v1Genre) == kNoID3v1Genre;
}

} // namespace

std::optional<ID3v1Fields> ParseID3v1Tag(std::span<const uint8_t, kID3v1TagSize> bytes) {
    ID3v1Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    if (std::memcmp(record.identifier, "TAG", 3) != 0)
        return std::nullopt;
    ID3v1Fields fields;
    fields.title = StoredText(record.title);
    fields.artist = StoredText(record.artist);
    fields.album = StoredText(record.album);
    fields.year = StoredText(record.year);
    // ID3v1.1 needs a zero marker and a non-zero track; a 0/0 pair is read as the end of a 30-byte
    // ID3v1.0 comment.
    const bool hasTrack = record.trackMarker == 0 && record.track != 0;
    // An ID3v1.0 comment runs on over the track bytes: it is read from the tag's bytes, not the field.
    const size_t commentSize = hasTrack ? sizeof record.comment : sizeof record.comment + 2;
    fields.comment = StoredText(bytes.subspan(offsetof(ID3v1Record, comment), commentSize));
    if (hasTrack)
        fields.track = record.track;
    if (record.genre != kNoID3v1Genre)
        fields.genre = record.genre;
    return fields;
}

std::array<uint8_t, kID3v1TagSize> RenderID3v1Tag(const ID3v1Fields& fields) {
    ID3v1Record record{};
    std::memcpy(record.identifier, "TAG", 3);
    PutText(record.title, fields.title);
    PutText(record.artist, fields.artist);
    PutText(record.album, fields.album);
    PutText(record.year, fields.year);
    // A non-zero track makes an ID3v1.1 tag, whose comment is cut to 28 bytes; otherwise the
    // comment's 29th and 30th bytes go into the marker and track bytes.
    const uint8_t track = fields.track.value_or(0);
    if (track != 0) {
        PutText(record.comment, fields.comment);
        record.track = track;
    } else if (fields.comment) {
        // The comment's 30 bytes span the comment field and the two track bytes.
        const std::string comment = fields.comment->substr(0, sizeof record.comment + 2);
        std::memcpy(record.comment, comment.data(), std::min(comment.size(), sizeof record.comment));
        if (comment.size() > sizeof record.comment)
            record.trackMarker = static_cast<uint8_t>(comment[sizeof record.comment]);
        if (comment.size() > sizeof record.comment + 1)
            record.track = static_cast<uint8_t>(comment[sizeof record.comment + 1]);
    }
    // A missing genre is stored as 255.
    record.genre = fields.genre.value_or(kNoID3v1Genre);
    std::array<uint8_t, kID3v1TagSize> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

ID3v1Fields ID3v1FieldsOf(const TagLib::ID3v2::Tag& tag) {
    ID3v1Fields fields;
    fields.title = FirstLatin1Text(tag, "TIT2");
    fields.artist = FirstLatin1Text(tag, "TPE1");
    fields.album = FirstLatin1Text(tag, "TALB");
    fields.year = FirstLatin1Text(tag, "TYER");
    // TYER is preferred to TDRC, and either is cut to four characters: "2004-05-01" gives "2004".
    if (!fields.year)
        fields.year = FirstLatin1Text(tag, "TDRC");
    if (fields.year)
        fields.year = fields.year->substr(0, 4);
    fields.comment = Comment(tag);
    if (const std::optional<std::string> track = FirstLatin1Text(tag, "TRCK"))
        fields.track = TrackByte(*track);
    if (const std::optional<TagLib::String> genre = FirstText(tag, "TCON"))
        fields.genre = GenreByte(genre->to8Bit(true));
    return fields;
}

std::optional<ID3v1Fields> UpdatedID3v1Fields(const std::optional<ID3v1Fields>& stored,
                                              const ID3v1Fields& before, const ID3v1Fields& after) {
    ID3v1Fields updated;
    ForEachField([&](auto field) {
        // A value in after wins; a value in before but not after was removed and stays empty; a
        // field neither had keeps the stored value.
        if (after.*field)
            updated.*field = after.*field;
        else if (!(before.*field) && stored)
            updated.*field = (*stored).*field;
    });
    // When every field is blank there is no ID3v1 tag to store.
    if (IsEmpty(updated))
        return std::nullopt;
    return updated;
}

} // namespace vell::id3
