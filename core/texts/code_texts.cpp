/*
 * Formats codes and numbers as text; each function fills a local buffer or string and returns it
 * by value.
 */
#include "core/texts/code_texts.h"

#include <cstdio>
#include <ctime>

namespace vell {

std::string FourCharCodeToText(FourCC code) {
    std::string text = code.Text();
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return text;
}

std::string FormatHex32(uint32_t n) {
    char text[9];
    // Nine bytes hold the eight digits and the terminator.
    std::snprintf(text, sizeof text, "%8.8X", static_cast<unsigned>(n));
    return text;
}

std::string MakeTempName() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic time in sixtieths of a second: 2.5 s gives 2 × 60 + 500000000 / 16666666 = 150.
    auto ticks = static_cast<unsigned>(now.tv_sec * 60 + now.tv_nsec / (1000000000 / 60));
    char text[64];
    std::snprintf(text, sizeof text, "temp-%u", ticks);
    return text;
}

} // namespace vell
