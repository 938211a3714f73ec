// The ID3v2 tag at the start of an MP3 as it is stored, walked frame by frame from the frames' own
// headers the way tolerant readers walk it, and a plain copy of it for TagLib to read.
//
// TagLib stops at the first frame it cannot take (an empty frame, an id with other characters than A-Z
// and 0-9) and loses every frame after it, and it takes an ID3v2.3 extended header's size as counting its
// own four bytes, which it does not, so that it finds no frames at all behind one. The plain copy has no
// extended header, no unsynchronisation below ID3v2.4 and only the frames TagLib can take.
#pragma once

#include <taglib/tbytevector.h>
#include <taglib/tiostream.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace vell::id3 {

// The size of a tag's header ("ID3", the version, the flags and the size).
inline constexpr size_t kID3TagHeaderSize = 10;

struct PlainID3Tag {
    // "ID3", the version, the flags TagLib still needs (ID3v2.4's unsynchronisation), the size, the
    // frames, and padding.
    TagLib::ByteVector bytes;
    // The frames it holds.
    unsigned int frameCount = 0;
    // False when a frame holding data was left out, or the frame area ends in a frame cut short: the tag
    // then cannot be written back without losing something.
    bool complete = true;
};

// The plain copy of a tag from its 10-byte header and its body as stored (cut short where the data
// ends). None when the header is not that of an ID3v2.2, 2.3 or 2.4 tag with a valid size.
std::optional<PlainID3Tag> MakePlainID3Tag(const TagLib::ByteVector& header, const TagLib::ByteVector& body);

// The same for the tag at the start of a stream; none when it does not start with one.
std::optional<PlainID3Tag> ReadPlainID3Tag(TagLib::IOStream& stream);

// Where the frames of a tag body without an extended header or unsynchronisation (as TagLib renders
// one) start, and where they end: at the padding, the end of the body or a frame cut short.
struct ID3FrameLayout {
    std::vector<size_t> offsets;
    size_t end = 0;
};
ID3FrameLayout ID3FramesOf(const TagLib::ByteVector& body, int majorVersion);

} // namespace vell::id3
