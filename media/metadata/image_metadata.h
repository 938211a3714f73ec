// The image metadata text: an image's text items under an "IPTC" heading and, for a JPEG image, the dump
// of its marker sections.
#pragma once

#include "hostapi/types.h"
#include "media/images/image_codec.h"

#include <cstdint>
#include <span>

namespace vell {

// Writes the metadata text of an image with these text items into the dump text (ExifDumpPrintf): the
// line "IPTC" and one line "  <type>: <text>" per item whose type begins with 0xA9, grouped by type in
// the order the types first appear; then, for JPEG data, the dump of its marker sections. The dump text
// is UTF-8: Latin-1 items are converted as they are written.
void DumpImageMetadata(std::span<const images::TextItem> items, bool isJpeg, images::ByteView data);

// The body of the image metadata call: one parameter, an image as container, path or web address. The
// result is the metadata text, or "$code:message" for a failure.
int16_t GetImageQuickTimeMetadata(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                                  HostData* result);

} // namespace vell
