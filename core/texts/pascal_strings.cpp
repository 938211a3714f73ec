/*
 * Converts between NUL-terminated texts and 256-byte length-prefixed buffers, using
 * Utf8PrefixLength so that each cut to the 255-byte limit keeps whole UTF-8 characters.
 */
#include "core/texts/pascal_strings.h"

#include "core/texts/safe_strings.h"

#include <cstring>

namespace vell {

void CStrToPStr(PascalString& dest, const char* text) {
    size_t length = text == nullptr ? 0 : std::strlen(text);
    // A null text counts as empty, so nothing is read from it and the result has length 0.
    size_t kept = Utf8PrefixLength(text, length, 255);
    std::memmove(dest + 1, text, kept);
    dest[0] = static_cast<unsigned char>(kept);
}

void PStrToCStr(char (&dest)[256], const PascalString& text) {
    size_t length = text[0];
    std::memmove(dest, text + 1, length);
    dest[length] = '\0';
}

void PStrAppend(PascalString& dest, const PascalString& src) {
    size_t used = dest[0];
    // The length byte cannot exceed 255, so room lies between 0 and 255.
    size_t room = 255 - used;
    const char* added = reinterpret_cast<const char*>(src + 1);
    size_t kept = Utf8PrefixLength(added, src[0], room);
    std::memmove(dest + 1 + used, added, kept);
    dest[0] = static_cast<unsigned char>(used + kept);
}

} // namespace vell
