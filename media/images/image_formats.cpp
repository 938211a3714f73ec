/*
 * Builds one static table of image formats by expanding the list in image_formats.inc twice: first
 * to declare each codec, then to make an ImageFormat per entry that points at its codec. Every
 * lookup is a linear search over that table that takes the first match, so when two formats could
 * match, the earlier entry wins. Extension and MIME lookups compare each blank-separated word
 * without regard to case. The importer search combines a type lookup with recognising the data.
 * The output-type text is a constant included from image_output_types.inc.
 */
#include "media/images/image_formats.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vell::images {

#define IMAGE_FORMAT(codec, type, compressor, name, description, extensions, mime, import, export)           \
    extern const ImageCodec codec;
#include "media/images/image_formats.inc"
#undef IMAGE_FORMAT

namespace {

const std::array kFormats = {
#define IMAGE_FORMAT(codec, type, compressor, name, description, extensions, mime, import, export)           \
    ImageFormat{FourCC(type), FourCC(compressor), name, description, extensions, mime, import, export,       \
                &codec},
#include "media/images/image_formats.inc"
#undef IMAGE_FORMAT
};

constexpr std::string_view kOutputTypes =
#include "media/images/image_output_types.inc"
    ;

// Goes through unsigned char because std::tolower is undefined for negative char values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether a blank-separated list holds the word, without regard to case.
bool ListHolds(std::string_view list, std::string_view word) {
    while (!list.empty()) {
        // When no blank remains, find returns npos and min clamps end to the list size;
        // remove_prefix then empties the list and ends the loop. E.g. "jpg jpeg" checks "jpg",
        // then "jpeg".
        const size_t end = std::min(list.find(' '), list.size());
        if (EqualsIgnoringCase(list.substr(0, end), word))
            return true;
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

template <class Pred>
const ImageFormat* Find(Pred pred) {
    auto found = std::find_if(kFormats.begin(), kFormats.end(), pred);
    return found == kFormats.end() ? nullptr : &*found;
}

} // namespace

std::span<const ImageFormat> ImageFormats() {
    return kFormats;
}

const ImageFormat* FormatForType(FourCC type) {
    return Find([&](const ImageFormat& f) { return f.type == type; });
}

const ImageFormat* FormatForCompressor(FourCC compressor) {
    return Find([&](const ImageFormat& f) { return f.compressor == compressor; });
}

const ImageFormat* FormatForExtension(std::string_view extension) {
    if (extension.empty())
        return nullptr;
    return Find([&](const ImageFormat& f) { return ListHolds(f.extensions, extension); });
}

const ImageFormat* FormatForMimeType(std::string_view mimeType) {
    // Drops any parameters after a semicolon, then trailing blanks, so "image/png; charset=binary"
    // becomes "image/png". Leading blanks are not removed.
    mimeType = mimeType.substr(0, mimeType.find(';'));
    while (!mimeType.empty() && mimeType.back() == ' ')
        mimeType.remove_suffix(1);
    if (mimeType.empty())
        return nullptr;
    return Find([&](const ImageFormat& f) { return ListHolds(f.mimeTypes, mimeType); });
}

const ImageFormat* FormatForData(ByteView data) {
    // Formats that cannot import are never picked, even when their codec would match the data.
    return Find([&](const ImageFormat& f) { return f.canImport && f.codec->matches(data); });
}

const ImageFormat* FindImporter(FourCC type, ByteView data) {
    const ImageFormat* named = FormatForType(type);
    // A named format that cannot import counts as no name, so it is neither preferred nor used as
    // the fallback.
    if (named != nullptr && !named->canImport)
        named = nullptr;
    if (named != nullptr && named->codec->matches(data))
        return named;
    const ImageFormat* shown = FormatForData(data);
    return shown != nullptr ? shown : named;
}

const ImageFormat* FindExporter(FourCC type) {
    const ImageFormat* format = FormatForType(type);
    // A format is an exporter only when it allows export and its codec has an encode function.
    return format != nullptr && format->canExport && format->codec->encode != nullptr ? format : nullptr;
}

FourCC StreamTypeForCompressor(FourCC compressor) {
    const ImageFormat* format = FormatForCompressor(compressor);
    // A compressor with no format is returned unchanged, e.g. "rpza" stays "rpza".
    return format != nullptr ? format->type : compressor;
}

std::string_view ImageOutputTypesText() {
    return kOutputTypes;
}

} // namespace vell::images
