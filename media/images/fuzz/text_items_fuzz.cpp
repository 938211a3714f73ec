// Fuzzes the readers of images' text items: the same bytes go to every format that stores text.
#include "media/images/image_formats.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::images;
    const ByteView bytes(data, size);
    for (const ImageFormat& format : ImageFormats())
        if (format.codec->readTextItems != nullptr)
            (void)format.codec->readTextItems(bytes);
    return 0;
}
