// The image metadata text: an image's text items under an "IPTC" heading and, for a JPEG image, the dump
// of its marker sections.
#pragma once

#include "hostapi/types.h"

#include <cstdint>

namespace vell {

// The body of the image metadata call: one parameter, an image as container, path or web address. The
// result is the metadata text (UTF-8, at most 2999 bytes): the image's text items whose user-data type
// begins with 0xA9 under the line "IPTC", grouped by type, then for a JPEG the dump of its marker
// sections; or "$code:message" for a failure.
int16_t GetImageQuickTimeMetadata(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                                  HostData* result);

} // namespace vell
