// The converters between UTF-8, UTF-16 and ISO Latin-1 on the system's code-page conversions.
#include "core/texts/text_converters.h"

#include "platform/windows/code_pages.h"

namespace vell {
namespace {

using windows::kLatin1CodePage;
using windows::kUtf8CodePage;

// The input as bytes; none for a null pointer with a length.
std::optional<std::string_view> BytesOf(const void* text, size_t length) {
    if (text == nullptr)
        return length == 0 ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
    return std::string_view(static_cast<const char*>(text), length);
}

// UTF-16 bytes in either byte order as UTF-8; none for a lone surrogate.
std::optional<std::string> UTF16BytesToUTF8(const void* text, size_t byteCount, bool bigEndian) {
    std::optional<std::string_view> bytes = BytesOf(text, byteCount);
    if (!bytes)
        return std::nullopt;
    return windows::UnitsToCodePage(windows::UnitsOf(*bytes, bigEndian), kUtf8CodePage, true);
}

// Code-page bytes in another code page; none when they are not valid, or a character has no form there.
std::optional<std::string> Recode(const char* text, size_t length, uint32_t from, uint32_t to) {
    std::optional<std::string_view> bytes = BytesOf(text, length);
    std::optional<std::u16string> units = bytes ? windows::CodePageToUnits(*bytes, from) : std::nullopt;
    return units ? windows::UnitsToCodePage(*units, to, true) : std::nullopt;
}

} // namespace

std::optional<std::string> UTF16BEToUTF8(const void* text, size_t byteCount) {
    return UTF16BytesToUTF8(text, byteCount, true);
}

std::optional<std::string> UTF16ToUTF8(const void* text, size_t byteCount) {
    return UTF16BytesToUTF8(text, byteCount, false);
}

std::optional<std::string> Latin1ToUTF8(const char* text, size_t length) {
    return Recode(text, length, kLatin1CodePage, kUtf8CodePage);
}

std::optional<std::string> UTF8ToLatin1(const char* text, size_t length) {
    return Recode(text, length, kUtf8CodePage, kLatin1CodePage);
}

// Text that is not valid UTF-8 is refused (none), never turned into an empty text: a path converted
// here that came out empty would name the default folder.
std::optional<std::u16string> UTF8ToUTF16(const char* text, size_t length) {
    std::optional<std::string_view> bytes = BytesOf(text, length);
    return bytes ? windows::CodePageToUnits(*bytes, kUtf8CodePage) : std::nullopt;
}

} // namespace vell
