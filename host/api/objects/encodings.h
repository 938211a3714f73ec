// Conversion between texts (UTF-16) and bytes in the host's text encodings (HostTextEncoding).
// Encoding 0, the native encoding, is UTF-8. The other encodings go through the platform's converter
// (objects/text_converter.h: the C library's iconv, or the system's code pages on Windows); the Mac
// Turkish, Arabic, Greek and Hebrew encodings (21, 27, 30, 33) have no converter there and, like unknown
// numbers, are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostapi::objects {

// The text of length bytes in the encoding; bytes that do not decode become U+FFFD. Throws
// InvalidArgument for an encoding it cannot convert.
std::u16string DecodeText(std::string_view bytes, int32_t encoding);

// The units in the encoding, at most maxBytes bytes, ending on a whole character. A character the
// encoding cannot represent is written as "?". Throws InvalidArgument for an encoding it cannot convert.
std::string EncodeText(std::u16string_view units, int32_t encoding, size_t maxBytes);

} // namespace hostapi::objects
