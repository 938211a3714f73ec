// Fuzzes the reader of one graphics format (FUZZED_TYPE, its four-character type): the information from
// the headers, the text items and, for images of a sensible size, every row.
#include "media/images/image_formats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::images;
    const ImageCodec& codec = *FormatForType(vell::FourCC(FUZZED_TYPE))->codec;
    const ByteView bytes(data, size);
    if (codec.readTextItems != nullptr)
        (void)codec.readTextItems(bytes);
    vell::Result<ImageInfo> info = codec.readInfo(bytes, 0);
    if (!info || uint64_t{info->width} * info->height > (1u << 22))
        return 0;
    vell::Result<std::unique_ptr<RowSource>> rows = codec.openRows(bytes, 0);
    if (rows)
        (void)ReadImage(**rows);
    return 0;
}
