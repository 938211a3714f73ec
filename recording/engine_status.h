// The statuses of the recording engine. Every operation of its interfaces answers a signed 32-bit
// status; one that is not negative is success. The engine's own codes are the interface-style codes of
// the error table (err::kComNotImplemented and its neighbours); a platform status travels inside the
// engine in a form that keeps it apart from them (MapPlatformStatus) and is turned back before it
// reaches the last-error record (MapBackToPlatformStatus).
#pragma once

#include "base/error_codes.h"

#include <cstdint>

namespace vell::recording {

constexpr bool Succeeded(int32_t status) {
    return status >= 0;
}

// The engine's form of a platform status p: the low 16 bits of p, the marker 0x0FF in bits 16 to 27,
// bits 16 and 17 of p in bits 28 and 29, and the sign of p in bit 31. A platform success becomes
// 0x00FF0000, which is still a success.
constexpr int32_t MapPlatformStatus(int32_t platform) {
    const uint32_t p = uint32_t(platform);
    return int32_t((p & 0x8000FFFFu) + ((p << 12) & 0x30000000u) + 0x00FF0000u);
}

// The platform status inside an engine status that carries the marker; any other status unchanged.
// Platform statuses from -131072 to 131071 survive the round trip.
constexpr int32_t MapBackToPlatformStatus(int32_t status) {
    const uint32_t s = uint32_t(status);
    if ((s & 0x0FFF0000u) != 0x00FF0000u)
        return status;
    int32_t platform = int32_t(((s >> 12) & 0x30000u) + (s & 0xFFFFu));
    if (s & 0x20000000u)
        platform -= 0x40000;
    return platform;
}

// A platform success in the engine's form.
inline constexpr int32_t kMappedNoError = MapPlatformStatus(err::kNoError);

} // namespace vell::recording
