// Text between the system's code pages and UTF-16 (its wide form), under the text converters and the
// character-set converter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell::windows {

inline constexpr uint32_t kLatin1CodePage = 28591;
inline constexpr uint32_t kUtf8CodePage = 65001;

// Bytes in the code page as UTF-16 units; none when they are not valid there or too long for the
// system's conversion.
std::optional<std::u16string> CodePageToUnits(std::string_view bytes, uint32_t codePage);

// UTF-16 units in the code page. Strict: a unit without a form there (for UTF-8 a lone surrogate) fails
// the conversion, where otherwise the system's replacement stands (never a best-fit look-alike when strict).
std::optional<std::string> UnitsToCodePage(std::u16string_view units, uint32_t codePage, bool strict);

// The whole 16-bit units of the bytes (an odd last byte is ignored), read in either byte order.
std::u16string UnitsOf(std::string_view bytes, bool bigEndian);

} // namespace vell::windows
