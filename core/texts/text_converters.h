// Converters between UTF-8, UTF-16 and ISO Latin-1, on the C library's iconv. Each answers the converted
// text, or none when the input is not valid in its encoding or a character has no form in the target
// (UTF-8 to Latin-1). UTF-16 inputs are given with their length in bytes; an odd last byte is ignored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vell {

std::optional<std::string> UTF16BEToUTF8(const void* text, size_t byteCount);
// UTF-16 in the machine's byte order.
std::optional<std::string> UTF16ToUTF8(const void* text, size_t byteCount);
std::optional<std::string> Latin1ToUTF8(const char* text, size_t length);
std::optional<std::string> UTF8ToLatin1(const char* text, size_t length);
// To UTF-16 in the machine's byte order.
std::optional<std::u16string> UTF8ToUTF16(const char* text, size_t length);

} // namespace vell
