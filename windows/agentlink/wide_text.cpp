/*
 * Converts between UTF-16 units and 32-bit code points by hand, combining or splitting surrogate
 * pairs and passing every other value through one unit at a time.
 */
#include "windows/agentlink/wide_text.h"

namespace vell::winlink {

size_t Utf16Length(const wchar_t* text) {
    size_t units = 0;
    while (text[units] != 0)
        ++units;
    return units;
}

std::u32string WideFromUtf16(const wchar_t* text, size_t units) {
    std::u32string wide;
    wide.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const char32_t unit = static_cast<uint16_t>(text[i]);
        const char32_t next = i + 1 < units ? static_cast<uint16_t>(text[i + 1]) : 0;
        // Only a high surrogate directly followed by a low one combines: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            wide.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            wide.push_back(unit);
        }
    }
    return wide;
}

std::u16string Utf16FromWide(const uint32_t* text, size_t units) {
    std::u16string narrow;
    narrow.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const uint32_t c = text[i];
        // The reverse: 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 &
        // 0x3FF = 0x200 gives DE00.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            narrow.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            narrow.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            // A lone surrogate value below 0x10000 passes through as itself.
            narrow.push_back(static_cast<char16_t>(c <= 0xFFFF ? c : 0xFFFD));
        }
    }
    return narrow;
}

} // namespace vell::winlink
