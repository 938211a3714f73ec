/*
 * Converts between UTF-8, UTF-16 and UTF-32 and changes the case of UTF-16 text one code point at
 * a time. CodePointAt decodes one code point and returns a lone surrogate as itself.
 * AppendCodePoint and AppendUtf8 encode one code point, writing U+FFFD for anything that is not a
 * scalar value. Case changes go through MapCodePoints, which keeps the unit count so that text
 * positions stay valid. CompareIgnoringCase folds while walking both texts, without building
 * copies.
 */
#include "objects/unicode.h"

#include "objects/case_mapping.h"

namespace hostapi::objects {

namespace {

bool IsHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

bool IsScalarValue(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Simple case folding: the lower case of the upper case, which also folds the variant forms (final
// sigma, long s, the Greek symbol forms) onto their letter. The Turkish dotted capital I and dotless
// small i have no simple folding and stay themselves.
char32_t Fold(char32_t c) {
    // ASCII is folded directly, without the case tables.
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    }
    if (c == 0x130 || c == 0x131) {
        return c;
    }
    return LowerCase(UpperCase(c));
}

size_t UnitsOf(char32_t c) {
    return c >= 0x10000 ? 2 : 1;
}

template <typename Map>
std::u16string MapCodePoints(std::u16string_view units, Map map) {
    std::u16string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        size_t length = 0;
        const char32_t c = CodePointAt(units, i, length);
        const char32_t mapped = map(c);
        if (IsScalarValue(c) && IsScalarValue(mapped) && UnitsOf(mapped) == length) {
            AppendCodePoint(out, mapped);
        } else {
            out.append(units.substr(i, length));
        }
        i += length;
    }
    return out;
}

} // namespace

// U+1F600 minus 0x10000 is 0xF600: its top bits 0x3D give the unit 0xD83D, and its low ten bits
// 0x200 give 0xDE00.
void AppendCodePoint(std::u16string& out, char32_t c) {
    if (!IsScalarValue(c)) {
        c = kReplacementCharacter;
    }
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// U+00E9 is below 0x800, so it takes two bytes: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalarValue(c)) {
        c = kReplacementCharacter;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// i must be below units.size(). Only a high surrogate followed by a low one is decoded as a pair;
// any other surrogate is returned as itself with length 1.
char32_t CodePointAt(std::u16string_view units, size_t i, size_t& length) {
    const char32_t u = units[i];
    if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
        length = 2;
        return 0x10000 + ((u - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00);
    }
    length = 1;
    return u;
}

// Overlong forms fail the minimum check, and surrogates or values above 0x10FFFF fail
// IsScalarValue. Bytes 0xC0, 0xC1, 0xF5 to 0xFF, and stray continuation bytes each become one
// U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        size_t extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            AppendCodePoint(out, kReplacementCharacter);
            ++i;
            continue;
        }
        size_t taken = 1;
        // Reading stops at the first byte that is not a continuation byte. A cut-off sequence
        // therefore becomes one U+FFFD, and the byte that stopped it is read again as a lead byte.
        while (taken <= extra && i + taken < utf8.size() &&
               (static_cast<uint8_t>(utf8[i + taken]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<uint8_t>(utf8[i + taken]) & 0x3F);
            ++taken;
        }
        if (taken != extra + 1 || c < minimum || !IsScalarValue(c)) {
            AppendCodePoint(out, kReplacementCharacter);
        } else {
            AppendCodePoint(out, c);
        }
        i += taken;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        size_t length = 0;
        AppendUtf8(out, CodePointAt(units, i, length));
        i += length;
    }
    return out;
}

std::u16string Utf32ToUtf16(const uint32_t* chars, size_t count) {
    std::u16string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        AppendCodePoint(out, chars[i]);
    }
    return out;
}

// Answers the longest prefix of at most limit bytes that ends on a character boundary. For "aé€"
// (bytes 0, 1-2 and 3-5) with limit 5, bytes 5 and 4 are continuation bytes, so the answer is 3.
size_t Utf8PrefixLength(std::string_view utf8, size_t limit) {
    if (limit >= utf8.size()) {
        return utf8.size();
    }
    size_t end = limit;
    while (end > 0 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

std::u16string FoldCase(std::u16string_view units) {
    return MapCodePoints(units, Fold);
}

std::u16string ToUpper(std::u16string_view units) {
    return MapCodePoints(units, UpperCase);
}

std::u16string ToLower(std::u16string_view units) {
    return MapCodePoints(units, LowerCase);
}

// Folded code points are compared by value, with no locale ordering. Each side advances by its own
// unit length, so a surrogate pair in one text lines up with a single code point in the other, and
// a text that is a prefix of the other sorts first.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        size_t la = 0;
        size_t lb = 0;
        const char32_t ca = Fold(CodePointAt(a, i, la));
        const char32_t cb = Fold(CodePointAt(b, j, lb));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        i += la;
        j += lb;
    }
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

} // namespace hostapi::objects
