/*
 * Translates between the names callers use and ID3v2 frame ids, and turns frames into text values.
 * Fixed tables hold the tag names, the codes that "@" may name, the ID3v2.2-to-ID3v2.3 ids and the
 * numbered genres. As TagLib reads each frame, ID3FrameFactory renames ID3v2.2 ids to their
 * ID3v2.3 ids and genre frames to kStoredGenreID. RestoreStoredFrameIDs later gives the genre
 * frames back the id TCON through RenameFrames, which rebuilds the tag's frame list in its order.
 * FrameHeaderAccess reaches the protected frame header that renaming and FrameFlags need.
 */
#include "media/id3/taglib/id3_frames.h"

#include "core/texts/text_scanning.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace vell::id3 {
namespace {

using TagLib::ByteVector;
using TagLib::ID3v2::Frame;

// ID3v2 defines text encodings 0 to 3; a frame that claims a higher one gives no value.
constexpr unsigned int kHighestEncoding = 3; // UTF-8

struct TableRow {
    const char* name;
    const char* frame;
};

// Looked up without regard to case, in both directions, and the first matching row wins; for
// example "album artist" finds TPE2, and TPE2 finds "Album Artist".
constexpr std::array<TableRow, 15> kTagNames{{
    {"Name", "TIT2"},
    {"Album", "TALB"},
    {"Artist", "TPE1"},
    {"Year", "TYER"},
    {"Composer", "TCOM"},
    {"Genre", "TCON"},
    {"Track", "TRCK"},
    {"Disc Number", "TPOS"},
    {"Album Artist", "TPE2"},
    {"Copyright", "TCOP"},
    {"Publisher", "TPUB"},
    {"Picture", "APIC"},
    {"Comment", "COMM"},
    {"CDID", "MCDI"},
    {"BPM", "TBPM"},
}};

// The frames of ID3v2.3 and ID3v2.4 and the common extensions that a code may name.
constexpr std::array<std::string_view, 106> kKnownFrames{
    "AENC", "APIC", "ASPI", "CHAP", "COMM", "COMR", "CTOC", "ENCR", "EQU2", "EQUA", "ETCO", "GEOB",
    "GRID", "GRP1", "IPLS", "LINK", "MCDI", "MLLT", "MVIN", "MVNM", "OWNE", "PCNT", "PCST", "POPM",
    "POSS", "PRIV", "RBUF", "RVA2", "RVAD", "RVRB", "SEEK", "SIGN", "SYLT", "SYTC", "TALB", "TBPM",
    "TCAT", "TCMP", "TCOM", "TCON", "TCOP", "TDAT", "TDEN", "TDES", "TDLY", "TDOR", "TDRC", "TDRL",
    "TDTG", "TENC", "TEXT", "TFLT", "TGID", "TIME", "TIPL", "TIT1", "TIT2", "TIT3", "TKEY", "TKWD",
    "TLAN", "TLEN", "TMCL", "TMED", "TMOO", "TOAL", "TOFN", "TOLY", "TOPE", "TORY", "TOWN", "TPE1",
    "TPE2", "TPE3", "TPE4", "TPOS", "TPRO", "TPUB", "TRCK", "TRDA", "TRSN", "TRSO", "TSIZ", "TSO2",
    "TSOA", "TSOC", "TSOP", "TSOT", "TSRC", "TSSE", "TSST", "TXXX", "TYER", "UFID", "USER", "USLT",
    "WCOM", "WCOP", "WFED", "WOAF", "WOAR", "WOAS", "WORS", "WPAY", "WPUB", "WXXX",
};

// ID3v2.2's three-letter ids and their ID3v2.3 equivalents.
constexpr std::array<std::pair<std::string_view, std::string_view>, 77> kV22FrameIDs{{
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"},
    {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
    {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"},
    {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
    {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"},
    {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
    {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSA", "TSOA"}, {"TSP", "TSOP"},
    {"TS2", "TSO2"}, {"TSC", "TSOC"}, {"GP1", "GRP1"}, {"MVN", "MVNM"}, {"MVI", "MVIN"}, {"PCS", "PCST"},
    {"TDS", "TDES"}, {"TID", "TGID"}, {"WFD", "WFED"}, {"TCT", "TCAT"}, {"TKW", "TKWD"},
}};

// A genre's number is its index: "(0)" is Blues and "(17)" is Rock, so valid numbers run from 0 to
// 147.
constexpr std::array<const char*, 148> kGenres{
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "Britpop",
    "Worldbeat",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
};

// Works byte by byte, passing each byte through unsigned char so that bytes above 127 never reach
// toupper as negative values.
std::string UpperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ToStdString(const ByteVector& bytes) {
    return std::string(bytes.data(), bytes.size());
}

std::string UTF8(const TagLib::String& text) {
    // to8Bit(true) asks TagLib for UTF-8 rather than Latin-1.
    return text.to8Bit(true);
}

// Joins the fields with "/". With genre set, a numbered genre field becomes its name and an
// unknown number is dropped, so "(17)" and "Indie" give "Rock/Indie", while "(200)" alone gives
// none. An empty field still counts as a value.
std::optional<std::string> JoinedFields(const TagLib::StringList& fields, bool genre) {
    std::optional<std::string> joined;
    for (const TagLib::String& field : fields) {
        std::optional<std::string> value = UTF8(field);
        if (genre)
            value = ID3GenreText(*value);
        if (!value)
            continue;
        joined = joined ? *joined + "/" + *value : *value;
    }
    return joined;
}

// The frame's header, which TagLib keeps protected.
struct FrameHeaderAccess : Frame {
    // The member pointer is formed through the derived class, which access rules allow, and is
    // then applied to a plain Frame; header is Frame's own member, so the call reaches the real
    // header.
    static auto* HeaderOf(const Frame& frame) { return (frame.*(&FrameHeaderAccess::header))(); }
};

} // namespace

// The code form is "@" and four characters, upper-cased and checked against kKnownFrames: "@tit2"
// gives TIT2, while "@TIT" or an unknown code gives "". A name goes through the table without
// regard to case, and an unmatched name also gives "".
std::string FindID3FrameID(const std::string& name, bool isCode) {
    if (isCode) {
        if (name.size() != 5 || name[0] != '@')
            return "";
        const std::string code = UpperCase(name.substr(1));
        const bool known = std::find(kKnownFrames.begin(), kKnownFrames.end(), code) != kKnownFrames.end();
        return known ? code : "";
    }
    const std::string upper = UpperCase(name);
    for (const TableRow& row : kTagNames)
        if (UpperCase(row.name) == upper)
            return row.frame;
    return "";
}

// TDRC is named Year as well as TYER, so an ID3v2.4 date also shows under that name; frames
// outside the table give null.
const char* ID3FrameTableName(const std::string& frameID) {
    if (frameID == "TDRC")
        return "Year";
    for (const TableRow& row : kTagNames)
        if (frameID == row.frame)
            return row.name;
    return nullptr;
}

// A number past the table, such as 148, gives null.
const char* ID3GenreName(unsigned int n) {
    return n < kGenres.size() ? kGenres[n] : nullptr;
}

// Matched without regard to case; the lowest number whose name matches is returned.
std::optional<unsigned int> ID3GenreNumber(const std::string& name) {
    const std::string upper = UpperCase(name);
    for (unsigned int n = 0; n < kGenres.size(); ++n)
        if (UpperCase(kGenres[n]) == upper)
            return n;
    return std::nullopt;
}

// Only "(n)" with one to three digits counts as a number, which also keeps stoul within range.
// "(17)" gives Rock and "(148)" gives none, while "()", "(1234)" and "Rock (17)" come back as they
// are.
std::optional<std::string> ID3GenreText(const std::string& text) {
    const size_t size = text.size();
    const bool numbered = size >= 3 && size <= 5 && text.front() == '(' && text.back() == ')' &&
                          std::all_of(text.begin() + 1, text.end() - 1,
                                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!numbered)
        return text;
    const char* name = ID3GenreName(static_cast<unsigned int>(std::stoul(text.substr(1, size - 2))));
    if (!name)
        return std::nullopt;
    return std::string(name);
}

// An id that is not in the table, including a four-letter one, comes back unchanged.
std::string ID3v23FrameID(const std::string& v22FrameID) {
    for (const auto& [v22, v23] : kV22FrameIDs)
        if (v22 == v22FrameID)
            return std::string(v23);
    return v22FrameID;
}

// "image/jpeg" gives JPG and "image/png" gives PNG; any other image type loses its prefix
// ("image/gif" gives "gif"), and a non-image MIME type is returned whole.
std::string ID3v22ImageFormat(const TagLib::String& mimeType) {
    const std::string mime = UTF8(mimeType);
    if (mime == "image/jpeg")
        return "JPG";
    if (mime == "image/png")
        return "PNG";
    return mime.rfind("image/", 0) == 0 ? mime.substr(6) : mime;
}

// A picture's value is its MIME type, or its ID3v2.2 image format in a version-2 tag. Text frames
// join their fields, comments and lyrics give their text, and every other kind of frame, or a
// frame with an encoding past 3, gives none.
std::optional<std::string> ID3FrameValue(const Frame& frame, int tagMajorVersion) {
    using namespace TagLib::ID3v2;
    if (const auto* picture = dynamic_cast<const AttachedPictureFrame*>(&frame))
        return tagMajorVersion == 2 ? ID3v22ImageFormat(picture->mimeType()) : UTF8(picture->mimeType());
    if (const auto* text = dynamic_cast<const TextIdentificationFrame*>(&frame)) {
        if (text->textEncoding() > kHighestEncoding)
            return std::nullopt;
        TagLib::StringList fields = text->fieldList();
        // A user text frame is also a text identification frame, so it is caught here; its first
        // field is dropped before the fields are joined.
        if (dynamic_cast<const UserTextIdentificationFrame*>(&frame) && !fields.isEmpty())
            fields.erase(fields.begin()); // the description
        return JoinedFields(fields, frame.frameID() == "TCON");
    }
    if (const auto* comment = dynamic_cast<const CommentsFrame*>(&frame)) {
        if (comment->textEncoding() > kHighestEncoding)
            return std::nullopt;
        return UTF8(comment->text());
    }
    if (const auto* lyrics = dynamic_cast<const UnsynchronizedLyricsFrame*>(&frame)) {
        if (lyrics->textEncoding() > kHighestEncoding)
            return std::nullopt;
        return UTF8(lyrics->text());
    }
    return std::nullopt;
}

// Always keeps the frame. When this factory does not inflate, a compressed frame's header is
// rebuilt from its own render, so it no longer reports compression.
bool ID3FrameFactory::updateFrame(FrameHeader header) const {
    // A header as TagLib renders it carries no compression flag.
    if (!inflates_ && header->compression())
        header->setData(header->render(), header->version());
    std::string id = ToStdString(header->frameID());
    // An ID3v2.2 picture keeps its id: TagLib reads it with its own v2.2 layout.
    if (header->version() == 2 && id != "PIC") {
        id = ID3v23FrameID(id);
        header->setFrameID(ByteVector(id.data(), static_cast<unsigned int>(id.size())));
    }
    // Checked after the mapping, so an ID3v2.2 TCO also gets the stored genre id;
    // RestoreStoredFrameIDs renames these frames back.
    if (id == "TCON")
        header->setFrameID(ByteVector(kStoredGenreID));
    return true;
}

void RestoreStoredFrameIDs(TagLib::ID3v2::Tag& tag) {
    RenameFrames(tag, ByteVector(kStoredGenreID), ByteVector("TCON"));
}

// Does nothing when no frame has the id `from`. Otherwise every frame is taken out without being
// deleted, matching frames are renamed, and all frames go back in their old order, so the tag's
// index by id matches the new ids.
void RenameFrames(TagLib::ID3v2::Tag& tag, const ByteVector& from, const ByteVector& to) {
    // A copy of TagLib's list would share its ownership of the frames: keep plain pointers.
    const std::vector<Frame*> frames(tag.frameList().begin(), tag.frameList().end());
    if (std::none_of(frames.begin(), frames.end(), [&from](const Frame* f) { return f->frameID() == from; }))
        return;
    // The tag indexes its frames by id: take every frame out and put it back in order under its id.
    for (Frame* frame : frames)
        tag.removeFrame(frame, false);
    for (Frame* frame : frames) {
        if (frame->frameID() == from)
            FrameHeaderAccess::HeaderOf(*frame)->setFrameID(to);
        tag.addFrame(frame);
    }
}

// Reports each frame's encryption, grouping and tag-alter-preservation flags, read straight from
// its protected header.
ID3FrameFlags FrameFlags(const Frame& frame) {
    const auto* header = FrameHeaderAccess::HeaderOf(frame);
    return ID3FrameFlags{header->encryption(), header->groupingIdentity(), header->tagAlterPreservation()};
}

} // namespace vell::id3
