/*
 * Small text helpers: a four-byte code as four characters, a 32-bit number as eight hex digits,
 * and a temporary name built from monotonic clock ticks.
 */
#include "core/code_texts.h"

#include <cstdio>
#include <ctime>

namespace vell {

std::string FourCharCodeToText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // Bytes run from the most significant first; bytes below 32 become spaces.
        auto byte = static_cast<unsigned char>(code >> (24 - 8 * i));
        text[static_cast<size_t>(i)] = byte < 32 ? ' ' : static_cast<char>(byte);
    }
    return text;
}

std::string FormatHex32(uint32_t n) {
    char text[9];
    std::snprintf(text, sizeof text, "%8.8X", static_cast<unsigned>(n));
    return text;
}

std::string MakeTempName() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Ticks are sixtieths of a second: 2 s and 500000000 ns give 120 + 30 = 150, so "temp-150".
    auto ticks = static_cast<unsigned>(now.tv_sec * 60 + now.tv_nsec / (1000000000 / 60));
    char text[64];
    std::snprintf(text, sizeof text, "temp-%u", ticks);
    return text;
}

} // namespace vell
