// The image metadata text: an image's text items under an "IPTC" heading and, for a JPEG image, the dump
// of its marker sections.
#pragma once

#include "hostapi/types.h"

#include <cstdint>

namespace vell::bodies {

// The image metadata of the one parameter, an image as container, path or web address, answered as the
// result: the metadata text (UTF-8, at most 2999 bytes): the image's text items whose user-data type
// begins with 0xA9 under the line "IPTC", grouped by type, then for a JPEG the dump of its marker
// sections; or the error result "$code:message" of a failure. The last-error record is not touched.
// Answers 0.
int16_t AnswerImageMetadata(const HostDataVect* parms, HostData* result);

} // namespace vell::bodies
