#include "media/images/colour_profile.h"

#include "base/byte_order.h"

#include <cstring>

namespace vell::images {

// The header: the profile's size (bytes 0 to 3, big-endian), its colour space (16 to 19) and the
// signature "acsp" (36 to 39); the tag count follows the 128 bytes of the header.
ProfileColours ColoursOfProfile(ByteView profile) {
    constexpr size_t kHeaderSize = 128;
    if (profile.size() < kHeaderSize + 4 || LoadBE32(profile.data()) != profile.size() ||
        std::memcmp(profile.data() + 36, "acsp", 4) != 0)
        return ProfileColours::kNone;
    const uint8_t* space = profile.data() + 16;
    if (std::memcmp(space, "RGB ", 4) == 0)
        return ProfileColours::kRgb;
    if (std::memcmp(space, "GRAY", 4) == 0)
        return ProfileColours::kGrey;
    return ProfileColours::kOther;
}

ByteView ProfileForOutput(ByteView profile, bool grey) {
    return ColoursOfProfile(profile) == (grey ? ProfileColours::kGrey : ProfileColours::kRgb) ? profile
                                                                                              : ByteView();
}

} // namespace vell::images
