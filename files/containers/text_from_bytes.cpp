/*
 * Sets a host text result from raw file bytes, choosing how to decode them by a leading byte-order
 * mark. A UTF-8 mark hands the rest to the host as UTF-8. UTF-16 marks are turned into 16-bit
 * units here, in the byte order the mark gives. Other bytes go to the host in the caller's
 * encoding. The text is always stored as native text in the current locale.
 */
#include "files/containers/text_from_bytes.h"

#include "hostapi/host.h"

#include <string>
#include <string_view>

namespace vell::files {
namespace {

std::u16string UTF16Units(const uint8_t* bytes, size_t size, bool bigEndian) {
    // size / 2 units, so an odd trailing byte is dropped; for example 5 bytes give 2 units.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t first = bytes[2 * i];
        const uint8_t second = bytes[2 * i + 1];
        // Little-endian bytes 3D D8 become the unit 0xD83D, and big-endian 00 61 becomes 0x0061.
        units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    return units;
}

bool Begins(const uint8_t* bytes, size_t size, std::string_view mark) {
    return size >= mark.size() && std::string_view(reinterpret_cast<const char*>(bytes), mark.size()) == mark;
}

} // namespace

int16_t SetTextResultFromFileBytes(const uint8_t* bytes, size_t size, HostData* result, int32_t encoding) {
    host::Text text;
    // A null pointer is read as no bytes at all, so the later branches never touch it.
    if (bytes == nullptr)
        size = 0;
    // Every mark needs at least 4 bytes in all, so a lone 3-byte UTF-8 mark or a 2-byte UTF-16
    // mark falls through to the encoding branch.
    if (size >= 4 && Begins(bytes, size, "\xEF\xBB\xBF"))
        text.Assign(std::string_view(reinterpret_cast<const char*>(bytes) + 3, size - 3), kEncodingUTF8);
    else if (size >= 4 && Begins(bytes, size, "\xFF\xFE"))
        text.Assign(UTF16Units(bytes + 2, size - 2, false));
    else if (size >= 4 && Begins(bytes, size, "\xFE\xFF"))
        text.Assign(UTF16Units(bytes + 2, size - 2, true));
    else if (size > 0)
        text.Assign(std::string_view(reinterpret_cast<const char*>(bytes), size), encoding);
    host::Locale locale(kLocaleCurrent);
    // With no bytes, the text stays empty and an empty text result is still set.
    return host::DataRef(result).SetAsText(text, locale, kNativeText);
}

} // namespace vell::files
