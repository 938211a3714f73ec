// The converters between UTF-8, UTF-16 and ISO Latin-1 on the system's code-page conversions.
#include "core/text_converters.h"

#include "base/byte_order.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace vell {
namespace {

constexpr UINT kLatin1CodePage = 28591;

// UTF-16 units in the code page; none when a unit has no form there, or for UTF-8 when the units are
// not valid UTF-16 (a lone surrogate).
std::optional<std::string> FromUnits(const std::u16string& units, UINT codePage) {
    if (units.empty())
        return std::string();
    if (units.size() > INT_MAX)
        return std::nullopt;
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int count = static_cast<int>(units.size());
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    // A character without a form becomes the default character, which fails the conversion.
    const char* defaultCharacter = utf8 ? nullptr : "*";
    BOOL usedDefault = FALSE;
    BOOL* sawDefault = utf8 ? nullptr : &usedDefault;
    const int size =
        WideCharToMultiByte(codePage, flags, wide, count, nullptr, 0, defaultCharacter, sawDefault);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(codePage, flags, wide, count, out.data(), size, defaultCharacter, sawDefault) !=
            size ||
        usedDefault)
        return std::nullopt;
    return out;
}

// Bytes in the code page as UTF-16 units; none when they are not valid there.
std::optional<std::u16string> ToUnits(const char* text, size_t length, UINT codePage) {
    if (length == 0)
        return std::u16string();
    if (text == nullptr || length > INT_MAX)
        return std::nullopt;
    const int size =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::u16string units(static_cast<size_t>(size), u'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(length),
                            reinterpret_cast<wchar_t*>(units.data()), size) != size)
        return std::nullopt;
    return units;
}

// The whole 16-bit units of the bytes (an odd last byte is ignored), read in either byte order.
std::optional<std::u16string> UnitsOf(const void* text, size_t byteCount, bool bigEndian) {
    if (text == nullptr && byteCount != 0)
        return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(text);
    std::u16string units(byteCount / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = bigEndian ? LoadBE16(bytes + 2 * i) : LoadLE16(bytes + 2 * i);
    return units;
}

} // namespace

std::optional<std::string> UTF16BEToUTF8(const void* text, size_t byteCount) {
    std::optional<std::u16string> units = UnitsOf(text, byteCount, true);
    return units ? FromUnits(*units, CP_UTF8) : std::nullopt;
}

std::optional<std::string> UTF16ToUTF8(const void* text, size_t byteCount) {
    std::optional<std::u16string> units = UnitsOf(text, byteCount, false);
    return units ? FromUnits(*units, CP_UTF8) : std::nullopt;
}

std::optional<std::string> Latin1ToUTF8(const char* text, size_t length) {
    std::optional<std::u16string> units = ToUnits(text, length, kLatin1CodePage);
    return units ? FromUnits(*units, CP_UTF8) : std::nullopt;
}

std::optional<std::string> UTF8ToLatin1(const char* text, size_t length) {
    std::optional<std::u16string> units = ToUnits(text, length, CP_UTF8);
    return units ? FromUnits(*units, kLatin1CodePage) : std::nullopt;
}

// Text that is not valid UTF-8 is refused (none), never turned into an empty text: a path converted
// here that came out empty would name the default folder.
std::optional<std::u16string> UTF8ToUTF16(const char* text, size_t length) {
    return ToUnits(text, length, CP_UTF8);
}

} // namespace vell
