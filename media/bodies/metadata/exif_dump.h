// The EXIF dump: libexif's dump lines written into one process-wide text instead of the console, for the
// image-information body to return. Each piece is formatted into 500 bytes, its line feeds become
// carriage returns, and it is appended to the dump text, which keeps at most 2999 characters (what does
// not fit is cut off, never in the middle of a UTF-8 character).
#pragma once

#include <libexif/exif-data.h>

#include "base/printf_format.h"

#include <cstddef>
#include <string>

namespace vell::bodies {

inline constexpr size_t kExifDumpTextSize = 3001;
inline constexpr size_t kExifDumpPieceSize = 500;

void ExifDumpPrintf(const char* format, ...) __attribute__((format(VELL_PRINTF_FORMAT, 1, 2)));
void ExifDumpClear();
std::string ExifDumpText();

// Dumps the EXIF data through ExifDumpPrintf in the lines of libexif's own dump: every non-empty IFD
// with its entries (tag, format, components, size and value), then the thumbnail's size and edge bytes.
// Names and numbers are written in the C locale, so the text is English whatever the user's locale.
void ExifDataDumpText(ExifData* data);

} // namespace vell::bodies
