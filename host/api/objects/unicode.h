// UTF-8, UTF-16 and UTF-32 conversions and the case operations of texts. Texts are UTF-16 code units;
// malformed input (a broken UTF-8 sequence, a lone surrogate, a value beyond U+10FFFF) becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostapi::objects {

constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendCodePoint(std::u16string& out, char32_t c);
void AppendUtf8(std::string& out, char32_t c);

// The code point that starts at units[i] and the number of units it takes (1 or 2). A lone surrogate
// answers itself with length 1.
char32_t CodePointAt(std::u16string_view units, size_t i, size_t& length);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view units);
std::u16string Utf32ToUtf16(const uint32_t* chars, size_t count);

// The length in bytes of the longest prefix of utf8 (at most limit bytes) that ends on a character
// boundary.
size_t Utf8PrefixLength(std::string_view utf8, size_t limit);

// Simple Unicode case folding, code point by code point; positions never move (a character whose
// folded form would take a different number of units keeps its own form).
std::u16string FoldCase(std::u16string_view units);
std::u16string ToUpper(std::u16string_view units);
std::u16string ToLower(std::u16string_view units);

// <0, 0 or >0 as a orders before, equal to or after b, by code point after case folding.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b);

} // namespace hostapi::objects
