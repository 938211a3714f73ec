// The host's small value classes: a four-character code, a locale, a colour and a character style.
#pragma once

#include "base/byte_order.h"
#include "hostapi/types.h"

#include <array>
#include <cstdint>

// Four bytes, read as a 32-bit code with the first byte in the high byte (reading order), as the
// file types and stream types of the system are written.
struct HostQuadChar {
    std::array<uint8_t, 4> bytes{};

    uint32_t Code() const { return vell::LoadBE32(bytes.data()); }
    void SetCode(uint32_t code) { vell::StoreBigEndian(bytes.data(), code); }
};

// A locale is only its type number (HostLocaleType); this host formats every text the same way.
struct HostLocale {
    int32_t type = kLocaleSystem;
};

// An RGBA colour with 8-bit components. A new colour is opaque black.
struct HostColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    bool operator==(const HostColor&) const = default;
};

// Font, face bits, size and colour, each taking effect only where the enable mask says so. A new
// style is font 0, plain face, size 12, black, with everything disabled.
struct HostCharacterStyle {
    uint16_t font = 0;
    uint16_t face = 0;
    uint16_t size = 12;
    HostColor color;
    bool fontEnabled = false;
    uint16_t enabledFaces = 0; // the face bits that take effect
    bool sizeEnabled = false;
    bool colorEnabled = false;

    bool operator==(const HostCharacterStyle&) const = default;
    bool IsAllDisabled() const { return !fontEnabled && enabledFaces == 0 && !sizeEnabled && !colorEnabled; }
};
