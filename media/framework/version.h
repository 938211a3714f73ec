// The multimedia framework's version word, as its version query answers it: major version in bits 24-31,
// minor in bits 20-23, fix in bits 16-19; the low 16 bits carry the release stage. The engine needs 7.0
// or later, and the sound report takes bit rates from the framework itself from 7.0.4 on.
#pragma once

#include <cstdint>

namespace vell::media {

inline constexpr uint32_t kFrameworkVersion = 0x07508000; // 7.5.0, final release

// The version in the form the engine compares: major and minor in the high byte, fix in the next nibble
// (0x0704 for 7.0.4).
inline constexpr uint32_t FrameworkVersionCode() {
    return kFrameworkVersion >> 16;
}

} // namespace vell::media
