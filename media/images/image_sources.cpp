/*
 * Maps container image streams to the bytes and type an importer reads, and back.
 * PlaceContainerImage looks at the stream type and first four bytes. It decides how many leading
 * bytes to drop and how many zero bytes to put in front. PrepareContainerImage applies that
 * placement to the whole stream. PackNativeImage and StripPictFileHeader produce the "KVIM" form
 * of a picture.
 */
#include "media/images/image_sources.h"

#include "base/byte_order.h"
#include "media/images/pict.h"

#include <algorithm>
#include <cstring>

namespace vell::images {
namespace {

Status Unrecognized() {
    return Status(err::kBadImageDescription, "Unrecognized image format");
}

} // namespace

Result<ContainerImagePlacement> PlaceContainerImage(FourCC streamType, ByteView head) {
    ContainerImagePlacement placement{streamType};
    if (streamType == kNativeImageType) {
        if (head.size() < 4)
            return Unrecognized();
        // The inner type word is read big-endian.
        placement.type = FourCC(LoadBE32(head.data()));
        placement.skip = 4;
    }
    // This is checked after the "KVIM" substitution, so a "PICT" stream and a "KVIM" stream
    // holding a picture both get the header area.
    if (placement.type == kPictType)
        placement.front = kPictFileHeaderSize;
    return placement;
}

Result<TypedImageData> PrepareContainerImage(FourCC streamType, Bytes stream) {
    Result<ContainerImagePlacement> placement =
        PlaceContainerImage(streamType, ByteView(stream).first(std::min<size_t>(stream.size(), 4)));
    if (!placement)
        return placement.status();
    if (placement->front > 0) {
        // Take a "KVIM" picture stream of 1004 bytes, with skip 4 and front 512. It becomes 1512
        // bytes, with the picture copied to offset 512 behind zeros.
        Bytes file(placement->front + stream.size() - placement->skip);
        std::copy(stream.begin() + std::ptrdiff_t(placement->skip), stream.end(),
                  file.begin() + std::ptrdiff_t(placement->front));
        return TypedImageData{placement->type, std::move(file)};
    }
    // Without a header area, the type word is erased in place and the stream is moved out, not
    // copied.
    stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(placement->skip));
    return TypedImageData{placement->type, std::move(stream)};
}

Bytes PackNativeImage(Bytes picture) {
    const size_t size = picture.size();
    picture.resize(size + 4);
    // The regions overlap after the resize, so memmove is needed rather than memcpy.
    std::memmove(picture.data() + 4, picture.data(), size);
    StoreBigEndian<uint32_t>(picture.data(), kPictType.value());
    return picture;
}

Result<Bytes> StripPictFileHeader(Bytes data) {
    const std::optional<size_t> start = PictPictureOffset(data);
    if (!start)
        return Unrecognized();
    // The header is removed in place, and the same buffer is returned.
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(*start));
    return data;
}

} // namespace vell::images
