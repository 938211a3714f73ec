// The C library's character-set conversion interface (iconv_open, iconv, iconv_close), which Windows
// lacks, for the encodings of ID3 tags: ISO-8859-1, UTF-8 (also spelled UTF8), UTF-16 (little-endian,
// no byte-order mark), UTF-16LE and UTF-16BE, on the system's code-page conversions.
//
// Source names are compared ignoring case, target names exactly. iconv converts the whole input in one
// step and answers the number of units it wrote (bytes for 8-bit targets, 16-bit units for UTF-16
// targets), or -1 with errno: E2BIG the output is too small (nothing is consumed), ENOMEM, EILSEQ a
// character that is invalid or has no form in the target, EINVAL a UTF-16 input that ends inside a unit.
// The copying conversions (same encoding, or UTF-16 to and from UTF-16BE) go unit by unit and leave the
// input after the last unit they converted.
#pragma once

#include <cstddef>
#include <cstdint>

using iconv_t = void*;

extern "C" {

// A converter from `fromcode` to `tocode`; (iconv_t)-1 with errno EINVAL when there is none.
iconv_t iconv_open(const char* tocode, const char* fromcode);
// Converts the input into the output, advancing both. Without input (a null pointer, or a pointer to
// null) it resets the converter and answers 0; a null converter answers 0.
size_t iconv(iconv_t converter, char** input, size_t* inputLeft, char** output, size_t* outputLeft);
// Frees the converter: 0; EINVAL for a null converter; (iconv_t)-1 answers 0 and frees nothing.
int iconv_close(iconv_t converter);
}

namespace vell::windows {

// What iconv_open hands out: the converter's number in the conversion table (0 to 11), the sizes in
// bytes of a source and a target unit (1 or 2), and where in the input the current conversion started
// (null when reset).
struct IconvHandle {
    int32_t converter;
    int32_t sourceUnit;
    int32_t targetUnit;
    const char* start;
};

// The pointer is 8 bytes on x86-64 and 4 on i686 (the 32-bit agent), after 4 bytes of filler on x86-64.
constexpr bool kPointer64 = sizeof(void*) == 8;
static_assert(sizeof(IconvHandle) == (kPointer64 ? 24 : 16));
static_assert(offsetof(IconvHandle, converter) == 0);
static_assert(offsetof(IconvHandle, sourceUnit) == 4);
static_assert(offsetof(IconvHandle, targetUnit) == 8);
static_assert(offsetof(IconvHandle, start) == (kPointer64 ? 16 : 12));

} // namespace vell::windows
