// The image information report: ten rows "name: value", each ended by a carriage return, at most 299
// characters in all.
#pragma once

#include "media/images/image_importer.h"

#include <string>

namespace vell::images {

inline constexpr size_t kImageInformationLength = 299;

// The report of the importer's image. A failure carries the message "GIGetImageDescription failure" and
// the code: -989 when the data is not of the importer's format, else the code of reading its headers.
Result<std::string> ImageInformationText(const ImageImporter& importer);

} // namespace vell::images
