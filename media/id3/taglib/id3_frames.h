// ID3v2 frames as the metadata functions name and show them, on TagLib's frames.
//
// Frames keep the ids they are stored under: an ID3v2.3 tag's TYER stays TYER, a v2.4 tag's TDRC stays
// TDRC, and the three-letter ids of ID3v2.2 read as their four-letter ID3v2.3 equivalents (TT2 as TIT2,
// PIC as APIC). Genre texts keep their stored form ("(17)"); TagLib's reader would rewrite them.
#pragma once

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>

#include <optional>
#include <string>

namespace vell::id3 {

// The frame of a table name ("Name", "Album" ... compared upper-cased; isCode false) or of "@" and a
// frame code ("@TIT2"; isCode true; a name without its at sign then names nothing); "" when unknown.
std::string FindID3FrameID(const std::string& name, bool isCode);

// The table name of a frame ("Name" for TIT2); TDRC, the ID3v2.4 recording time, is the "Year". Null for
// a frame that is not in the table.
const char* ID3FrameTableName(const std::string& frameID);

// Genre n of the ID3v1 list with its extensions, 0 "Blues" to 147 "Synthpop"; null above 147.
const char* ID3GenreName(unsigned int n);

// The number of a genre of that list by its name (compared without regard to case); none for another name.
std::optional<unsigned int> ID3GenreNumber(const std::string& name);

// A genre text as shown: "(" digits ")" of 3 to 5 characters becomes the genre's name (none when the
// number is above 147); any other text is shown unchanged.
std::optional<std::string> ID3GenreText(const std::string& text);

// The ID3v2.3 id of an ID3v2.2 frame id ("TT2" -> "TIT2"); the id itself when it has none.
std::string ID3v23FrameID(const std::string& v22FrameID);

// The value of a frame as the metadata functions show it, in UTF-8: the text of text frames (several
// values joined by "/"), of TXXX, COMM and USLT frames; the genre rule for TCON; for a picture its MIME
// type (ID3v2.2: its three-letter image format). None for frames without text and for texts in an
// unknown encoding.
std::optional<std::string> ID3FrameValue(const TagLib::ID3v2::Frame& frame, int tagMajorVersion);

// The three-letter image format of an ID3v2.2 picture, from the MIME type TagLib reads it as.
std::string ID3v22ImageFormat(const TagLib::String& mimeType);

namespace detail {
template <typename R, typename C, typename A>
A FirstArgument(R (C::*)(A) const);
} // namespace detail

// The frame factory that reads frames under the ids described above. Parse tags with it, then call
// RestoreStoredFrameIDs on the tag before using it.
class ID3FrameFactory : public TagLib::ID3v2::FrameFactory {
public:
    // With `inflates` false, compressed frames are taken as they are stored and never inflated: for a
    // reading of the tag's header and place, whose frames are read again from the plain copy
    // (id3_stored_tag.h), which leaves out those that would inflate too far.
    explicit ID3FrameFactory(bool inflates = true) : inflates_(inflates) {}

protected:
    // TagLib's frame header, a type its frames keep to themselves.
    using FrameHeader = decltype(detail::FirstArgument(&ID3FrameFactory::updateFrame));
    bool updateFrame(FrameHeader header) const override;

private:
    bool inflates_;
};

// Gives the frames that ID3FrameFactory read under a stand-in id their stored id back, in their order.
void RestoreStoredFrameIDs(TagLib::ID3v2::Tag& tag);

// Gives every frame of id `from` the id `to`, keeping the order of the tag's frames.
void RenameFrames(TagLib::ID3v2::Tag& tag, const TagLib::ByteVector& from, const TagLib::ByteVector& to);

// The stand-in id under which genre frames are kept away from TagLib's rewriting of their text, when
// they are read and when they are rendered.
inline constexpr char kStoredGenreID[] = "TCO_";

// What a frame's header says, which TagLib keeps to itself.
struct ID3FrameFlags {
    bool encrypted;
    bool grouped;
    bool discardWhenAltered;
};
ID3FrameFlags FrameFlags(const TagLib::ID3v2::Frame& frame);

} // namespace vell::id3
