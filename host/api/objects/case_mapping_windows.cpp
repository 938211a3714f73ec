#include "objects/case_mapping.h"

#include <windows.h>

namespace hostapi::objects {

namespace {

// The system's invariant case mapping of one code point (one or two UTF-16 units). Linguistic casing
// follows Unicode's mappings also for the variant forms (final sigma, long s); without it the system
// leaves them as they are. A mapping that changes the number of units is not a simple one and is not
// taken.
char32_t MapCase(char32_t c, DWORD flags) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return c;
    }
    wchar_t units[2];
    int count = 1;
    if (c < 0x10000) {
        units[0] = static_cast<wchar_t>(c);
    } else {
        units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        count = 2;
    }
    wchar_t mapped[2];
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, flags, units, count, mapped, 2, nullptr, nullptr, 0) != count) {
        return c;
    }
    if (count == 1) {
        return mapped[0];
    }
    if (mapped[0] < 0xD800 || mapped[0] > 0xDBFF || mapped[1] < 0xDC00 || mapped[1] > 0xDFFF) {
        return c;
    }
    return 0x10000 + ((char32_t{mapped[0]} - 0xD800) << 10) + (char32_t{mapped[1]} - 0xDC00);
}

} // namespace

char32_t UpperCase(char32_t c) {
    return MapCase(c, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING);
}

char32_t LowerCase(char32_t c) {
    return MapCase(c, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING);
}

} // namespace hostapi::objects
