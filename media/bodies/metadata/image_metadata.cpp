// The metadata text of an image: what its importer reads of its text items, and a JPEG's marker dump.
#include "media/bodies/metadata/image_metadata.h"

#include "core/handlers/error_boundary.h"
#include "core/handlers/parameters.h"
#include "core/texts/text_converters.h"
#include "files/paths/path_utilities.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/bodies/metadata/exif_dump.h"
#include "media/bodies/metadata/jpeg_data.h"
#include "media/images/image_codec.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace vell::bodies {
namespace {

constexpr uint8_t kUserDataTextMark = 0xA9; // © in Latin-1
constexpr FourCC kJpegCompressor("jpeg");

// An item's text in UTF-8. Texts that a format keeps in Latin-1 are often written as UTF-8 all the same
// (by ImageMagick among others): a text that reads as valid UTF-8 is taken as such, any other as Latin-1.
std::string ToUTF8(const std::string& text) {
    if (files::IsValidUTF8(text))
        return text;
    return Latin1ToUTF8(text.data(), text.size()).value_or(std::string());
}

bool IsUserDataText(FourCC type) {
    return (type.value() >> 24) == kUserDataTextMark;
}

// The types of the items in the order each first appears.
std::vector<FourCC> TypesInOrder(std::span<const images::TextItem> items) {
    std::vector<FourCC> types;
    for (const images::TextItem& item : items)
        if (IsUserDataText(item.type) && std::find(types.begin(), types.end(), item.type) == types.end())
            types.push_back(item.type);
    return types;
}

// Writes the metadata text into the dump text: the line "IPTC" and one line "  <type>: <text>" per item
// whose type begins with 0xA9, grouped by type in the order the types first appear; then, for JPEG data,
// the dump of its marker sections. The dump text is UTF-8: items are converted as they are written.
void DumpImageMetadata(std::span<const images::TextItem> items, bool isJpeg, images::ByteView data) {
    const std::vector<FourCC> types = TypesInOrder(items);
    if (!types.empty())
        ExifDumpPrintf("IPTC\r");
    for (FourCC type : types) {
        const std::string name = Latin1ToUTF8(type.Text().data(), 4).value_or(std::string());
        for (const images::TextItem& item : items)
            if (item.type == type)
                ExifDumpPrintf("  %s: %s\r", name.c_str(), ToUTF8(item.text).c_str());
    }
    if (isJpeg) {
        JPEGData sections;
        JPEGDataLoadData(sections, data.data(), data.size());
        JPEGDataDump(sections);
    }
}

// The metadata text of the one parameter's image, or the failure to read it.
ResultAnswer<std::string> ImageMetadataText(const HostDataVect* parms) {
    Result<bodies::OpenedImage> image = bodies::OpenOnlyImageParameter(parms);
    if (!image)
        return image.status();
    const images::ImageImporter& importer = image->importer;
    if (Result<images::ImageInfo> info = importer.Info(); !info)
        return Status(info.code(), "Unrecognized image format");
    const bool isJpeg = importer.Format().compressor == kJpegCompressor;
    if (isJpeg)
        VELL_RETURN_IF_ERROR(exif::Load());
    ExifDumpClear();
    const std::vector<images::TextItem> items = importer.TextItems();
    DumpImageMetadata(items, isJpeg, importer.Data());
    return ExifDumpText();
}

} // namespace

int16_t AnswerImageMetadata(const HostDataVect* parms, HostData* result) {
    return FinishResultText(result, [&] { return ImageMetadataText(parms); });
}

int16_t Vell_GetImageMetadata(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return AnswerImageMetadata(parms, result);
}
} // namespace vell::bodies
