// Image data as containers hold it: the plug-in's own image stream "KVIM" (a big-endian image type word,
// then the data; a PICT picture in it has no file header), a "PICT" stream (a picture without the file
// header), and every other image stream as it is.
#pragma once

#include "base/fourcc.h"
#include "media/images/image.h"

namespace vell::images {

inline constexpr FourCC kNativeImageType = FourCC("KVIM");
inline constexpr FourCC kPictType = FourCC("PICT");

struct TypedImageData {
    FourCC type;
    Bytes data;
};

// Where a container's image stream goes in the bytes an importer reads: the stream from `skip` on, behind
// `front` bytes of zeros (a picture file's header area), read as `type`.
struct ContainerImagePlacement {
    FourCC type;
    size_t skip = 0;
    size_t front = 0;
};

// The placement of a stream of that type whose first bytes are `head` (its first 4 bytes, or all of a
// shorter stream): -2001 "Unrecognized image format" for a "KVIM" stream without its type word.
Result<ContainerImagePlacement> PlaceContainerImage(FourCC streamType, ByteView head);

// The bytes an importer reads for a container's image stream, and the type it is chosen by: "KVIM"
// becomes its inner type and data, and a picture gets a 512-byte header area in front (as a picture
// file has). -2001 "Unrecognized image format" for a "KVIM" stream without its type word.
Result<TypedImageData> PrepareContainerImage(FourCC streamType, Bytes stream);

// The "KVIM" stream of a picture without its file header. The type word goes in front of the picture's
// own bytes, in place when their capacity allows, so that a large picture is not copied.
Bytes PackNativeImage(Bytes picture);

// A picture's bytes without the file header, when they have one. -2001 "Unrecognized image format" for
// data that is no picture (a file shorter than its header among them).
Result<Bytes> StripPictFileHeader(Bytes data);

} // namespace vell::images
