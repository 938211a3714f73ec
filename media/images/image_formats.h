// The graphics formats table (formats.txt) and the lookups on it: by file type, compressor type, file
// name extension, MIME type and the data's first bytes.
#pragma once

#include "base/fourcc.h"
#include "media/images/image_codec.h"

#include <span>
#include <string_view>

namespace vell::images {

struct ImageFormat {
    FourCC type;       // file type, also the container stream type
    FourCC compressor; // the compressor type its images report
    std::string_view name;
    std::string_view description;
    std::string_view extensions; // blank-separated, the first is written
    std::string_view mimeTypes;  // blank-separated
    bool canImport;
    bool canExport;
    const ImageCodec* codec;

    std::string_view Extension() const { return extensions.substr(0, extensions.find(' ')); }
};

std::span<const ImageFormat> ImageFormats();

// Null when no format has it.
const ImageFormat* FormatForType(FourCC type);
const ImageFormat* FormatForCompressor(FourCC compressor);
// Without regard to case, without the dot.
const ImageFormat* FormatForExtension(std::string_view extension);
const ImageFormat* FormatForMimeType(std::string_view mimeType);
// The first importable format whose data begins like this.
const ImageFormat* FormatForData(ByteView data);
// The format that reads the data: the format of that type when it recognises the data, else the format
// the data's first bytes show, else the format of that type anyway (it then reports the damage); null
// when none can.
const ImageFormat* FindImporter(FourCC type, ByteView data);
// The format that writes a type; null when none does.
const ImageFormat* FindExporter(FourCC type);

// The container stream type of an image's data: the type of the format with that compressor, else the
// compressor type itself.
FourCC StreamTypeForCompressor(FourCC compressor);

// The output types: a line "type|ext|description" ended by a carriage return per exported format.
std::string_view ImageOutputTypesText();

} // namespace vell::images
