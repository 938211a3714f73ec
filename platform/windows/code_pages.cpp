/*
 * Converts text between a Windows code page and UTF-16 through MultiByteToWideChar and
 * WideCharToMultiByte, each called twice: once with no buffer to learn the size, once to fill a
 * buffer of that size. Empty input gives empty output without a system call. Input longer than
 * INT_MAX gives none, since the system takes int lengths. UnitsOf reads raw bytes as 16-bit units
 * in the chosen byte order.
 */
#include "platform/windows/code_pages.h"

#include "base/byte_order.h"

#include <windows.h>

#include <climits>

namespace vell::windows {

// Callers pass the header's constant straight to the system as a code page, so it must equal
// CP_UTF8.
static_assert(kUtf8CodePage == CP_UTF8);

std::optional<std::u16string> CodePageToUnits(std::string_view bytes, uint32_t codePage) {
    if (bytes.empty())
        return std::u16string();
    if (bytes.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(bytes.size());
    // MB_ERR_INVALID_CHARS makes an invalid sequence fail with 0 instead of turning into a
    // replacement character.
    const int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (count <= 0)
        return std::nullopt;
    std::u16string units(static_cast<size_t>(count), u'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length,
                            reinterpret_cast<wchar_t*>(units.data()), count) != count)
        return std::nullopt;
    return units;
}

std::optional<std::string> UnitsToCodePage(std::u16string_view units, uint32_t codePage, bool strict) {
    if (units.empty())
        return std::string();
    if (units.size() > INT_MAX)
        return std::nullopt;
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int count = static_cast<int>(units.size());
    const bool utf8 = codePage == CP_UTF8;
    // WC_ERR_INVALID_CHARS is only accepted for UTF-8; other code pages take WC_NO_BEST_FIT_CHARS,
    // so no look-alike stands in for a missing character.
    const DWORD flags = !strict ? 0 : utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    // Strict: a character without a form becomes the default character, which fails the conversion.
    const char* defaultCharacter = strict && !utf8 ? "*" : nullptr;
    BOOL usedDefault = FALSE;
    BOOL* sawDefault = strict && !utf8 ? &usedDefault : nullptr;
    const int size =
        WideCharToMultiByte(codePage, flags, wide, count, nullptr, 0, defaultCharacter, sawDefault);
    // usedDefault is checked after the sizing call too, so a strict failure returns before
    // anything is allocated.
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(codePage, flags, wide, count, bytes.data(), size, defaultCharacter, sawDefault) !=
            size ||
        usedDefault)
        return std::nullopt;
    return bytes;
}

std::u16string UnitsOf(std::string_view bytes, bool bigEndian) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Integer division drops an odd last byte: 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = bigEndian ? LoadBE16(data + 2 * i) : LoadLE16(data + 2 * i);
    return units;
}

} // namespace vell::windows
