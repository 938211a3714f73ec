// Texts of numbers and codes: four-character codes, 32-bit hexadecimal, temporary names, and the byte
// swap of 32-bit numbers.
#pragma once

#include "base/fourcc.h"

#include <cstdint>
#include <string>

namespace vell {

// The four characters of a code, most significant first; each byte below 32 shown as a blank.
std::string FourCharCodeToText(FourCC code);
// "%8.8X" of n.
std::string FormatHex32(uint32_t n);
// "temp-%u" of the system's tick count (sixtieths of a second since start-up).
std::string MakeTempName();
// The four bytes of n in reverse order.
constexpr uint32_t ByteSwap32(uint32_t n) {
    return (n >> 24) | ((n >> 8) & 0xFF00u) | ((n << 8) & 0xFF0000u) | (n << 24);
}

} // namespace vell
