// Length-prefixed strings of at most 255 bytes: byte 0 holds the length, the text follows.
#pragma once

#include <cstddef>

namespace vell {

using PascalString = unsigned char[256];

// The text as a length-prefixed string, cut to 255 bytes before a UTF-8 character that would be split.
void CStrToPStr(PascalString& dest, const char* text);
// The length-prefixed string as a NUL-terminated text.
void PStrToCStr(char (&dest)[256], const PascalString& text);
// Appends src to dest, keeping dest within 255 bytes (cut like CStrToPStr).
void PStrAppend(PascalString& dest, const PascalString& src);

} // namespace vell
