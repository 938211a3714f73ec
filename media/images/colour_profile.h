// ICC colour profiles, carried from an image into the outputs that can hold one (PNG, JPEG and TIFF), so
// that its colours keep their meaning (a photograph in Display P3 or Adobe RGB shifts when its profile
// is dropped).
#pragma once

#include "media/images/image.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vell::images {

// What a PNG says of its colours besides an ICC profile, as stored: the gamma (gAMA) and the
// chromaticities (cHRM), both times 100000, and the sRGB rendering intent (sRGB). An output holds what
// its format has a place for; nothing is derived from the rest.
struct ColourDescription {
    std::optional<uint32_t> gamma;
    // The white point's x and y, then the red, green and blue primaries' x and y.
    std::optional<std::array<uint32_t, 8>> chromaticities;
    std::optional<uint8_t> srgbIntent;
};

// The kind of colours a profile describes, from its header; kNone for bytes that are no profile.
enum class ProfileColours { kNone, kRgb, kGrey, kOther };
ProfileColours ColoursOfProfile(ByteView profile);

// The profile when it describes the colours of an output of that kind (RGB or grey), else nothing: a
// profile of other colours (CMYK, which is converted to RGB on reading) does not describe the pixels
// written.
ByteView ProfileForOutput(ByteView profile, bool grey);

} // namespace vell::images
