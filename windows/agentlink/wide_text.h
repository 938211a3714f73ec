// The host API's wide characters are 32 bits (UTF-32); on the link they travel as UTF-16 (wchar_t).
// A lone surrogate is kept as its own unit; a value beyond Unicode becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vell::winlink {

size_t Utf16Length(const wchar_t* text);
std::u32string WideFromUtf16(const wchar_t* text, size_t units);
std::u16string Utf16FromWide(const uint32_t* text, size_t units);

} // namespace vell::winlink
