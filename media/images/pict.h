// Where the picture starts in PICT data: a picture file has a 512-byte header area in front of it (its
// bytes mean nothing), a container's picture stream does not.
#pragma once

#include "media/images/image.h"

#include <optional>

namespace vell::images {

inline constexpr size_t kPictFileHeaderSize = 512;

// 0 for a bare picture, 512 for a picture file; none when neither place holds a picture's start.
std::optional<size_t> PictPictureOffset(ByteView data);

} // namespace vell::images
