// ICC colour profiles, carried from an image into the outputs that can hold one (PNG, JPEG and TIFF), so
// that its colours keep their meaning (a photograph in Display P3 or Adobe RGB shifts when its profile
// is dropped).
#pragma once

#include "media/images/image.h"

namespace vell::images {

// The kind of colours a profile describes, from its header; kNone for bytes that are no profile.
enum class ProfileColours { kNone, kRgb, kGrey, kOther };
ProfileColours ColoursOfProfile(ByteView profile);

// The profile when it describes the colours of an output of that kind (RGB or grey), else nothing: a
// profile of other colours (CMYK, which is converted to RGB on reading) does not describe the pixels
// written.
ByteView ProfileForOutput(ByteView profile, bool grey);

} // namespace vell::images
