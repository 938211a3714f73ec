// Bounded string operations with fixed status codes, and the small plain-string helpers shared by the
// whole system. Every cut made here keeps whole UTF-8 characters: when a text does not fit, it is cut
// before the character that would be split, and the destination stays terminated.
#pragma once

#include "base/status.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vell {

// The bounded operations answer err::kNoError, err::kStrInvalidArgument (a bad size or a null string)
// or err::kStrTruncated (cut to fit, still terminated).

// Sizes above this are refused as invalid.
inline constexpr size_t kStrMaxSize = 0x7FFFFFFF;

// The length to keep of the first `length` bytes of `text` so that no UTF-8 character is split at the
// end: a trailing incomplete multi-byte sequence is dropped. Bytes that are not UTF-8 are kept as they are.
size_t Utf8CutLength(const char* text, size_t length);

// The longest prefix of `text` (of `length` bytes) that has at most `maxBytes` bytes and splits no UTF-8
// character.
size_t Utf8PrefixLength(const char* text, size_t length, size_t maxBytes);

Status SafeStrCopy(char* dest, size_t size, const char* src);
Status SafeStrCat(char* dest, size_t size, const char* src);
Status SafeStrLength(const char* text, size_t size, size_t* length);
Status SafeStrPrintf(char* dest, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
Status SafeStrVPrintf(char* dest, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// The same as SafeStrCopy for UTF-16 texts; a cut never separates the two halves of a surrogate pair.
Status SafeWStrCopy(char16_t* dest, size_t size, const char16_t* src);

// A copy of the text; none for a null text.
std::optional<std::string> StrDup(const char* text);

// Change the case of each byte in place (the C library's rules).
void StrToUpper(char* text);
void StrToLower(char* text);

// The C library's bounded formatting (its answer is snprintf's), cutting on a character boundary.
int FormatString(char* dest, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace vell
