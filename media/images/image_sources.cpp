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

Bytes BehindHeaderArea(ByteView picture) {
    Bytes file(kPictFileHeaderSize + picture.size());
    std::copy(picture.begin(), picture.end(), file.begin() + kPictFileHeaderSize);
    return file;
}

} // namespace

Result<TypedImageData> PrepareContainerImage(FourCC streamType, Bytes stream) {
    if (streamType == kNativeImageType) {
        if (stream.size() < 4)
            return Unrecognized();
        const FourCC inner(LoadBE32(stream.data()));
        if (inner == kPictType)
            return TypedImageData{inner, BehindHeaderArea(ByteView(stream).subspan(4))};
        stream.erase(stream.begin(), stream.begin() + 4);
        return TypedImageData{inner, std::move(stream)};
    }
    if (streamType == kPictType)
        return TypedImageData{streamType, BehindHeaderArea(stream)};
    return TypedImageData{streamType, std::move(stream)};
}

Bytes PackNativeImage(Bytes picture) {
    const size_t size = picture.size();
    picture.resize(size + 4);
    std::memmove(picture.data() + 4, picture.data(), size);
    StoreBigEndian<uint32_t>(picture.data(), kPictType.value());
    return picture;
}

Result<Bytes> StripPictFileHeader(Bytes data) {
    const std::optional<size_t> start = PictPictureOffset(data);
    if (!start)
        return Unrecognized();
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(*start));
    return data;
}

} // namespace vell::images
