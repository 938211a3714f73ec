/*
 * Builds the ten-row text report from an importer's header information and format. It fails with
 * one fixed message when the data is not of the format or its headers cannot be read.
 */
#include "media/images/image_information.h"

#include "base/error_codes.h"

#include <cmath>
#include <cstdio>

namespace vell::images {

Result<std::string> ImageInformationText(const ImageImporter& importer) {
    constexpr const char* kFailure = "GIGetImageDescription failure";
    // Validity is checked before the headers are read, so mismatched data gives kImageDataNotValid
    // rather than the codec's own code.
    if (!importer.Valid())
        return Status(err::kImageDataNotValid, kFailure);
    Result<ImageInfo> info = importer.Info();
    // The codec's code is kept, but its message is replaced by the fixed one.
    if (!info)
        return Status(info.code(), kFailure);
    const ImageFormat& format = importer.Format();
    // Sizes are printed as they are: a side may be up to 65535 pixels.
    char text[1024];
    // Resolutions are rounded to the nearest whole dpi, so 71.5 becomes 72. The format name is
    // printed with an explicit length, so it need not end in a NUL.
    std::snprintf(text, sizeof text,
                  "Height (px): %u\r"
                  "Width (px): %u\r"
                  "Depth (bits): %d\r"
                  "Quality: %d\r"
                  "V Resolution (dpi): %ld\r"
                  "H Resolution (dpi): %ld\r"
                  "Image Count: %u\r"
                  "Size (bytes): %llu\r"
                  "Compressor Type: %s\r"
                  "Compressor Description: %.*s\r",
                  info->height, info->width, info->depth, info->quality, std::lround(info->vRes),
                  std::lround(info->hRes), info->imageCount,
                  static_cast<unsigned long long>(importer.DataSize()), format.compressor.Text().c_str(),
                  static_cast<int>(format.name.size()), format.name.data());
    std::string report(text);
    // The cut can end the report partway through its last rows.
    if (report.size() > kImageInformationLength)
        report.resize(kImageInformationLength);
    return report;
}

} // namespace vell::images
