/*
 * Holds the two option words as process-wide atomics that start with only the not-set bit, so both
 * flags read false and unset until a Set call stores a word built by MakeWord.
 */
#include "core/shared/option_flags.h"

#include <atomic>

namespace vell {
namespace {

std::atomic<uint16_t> gOptionWordA{kOptionNotSet}; // "rfworkaround"
std::atomic<uint16_t> gOptionWordB{kOptionNotSet}; // "lmworkaround"

// Bit 15 of value is masked off and replaced by keepDefault: MakeWord(0x8000, false) is 0, while
// MakeWord(0x8001, true) is 0x8001.
uint16_t MakeWord(uint16_t value, bool keepDefault) {
    return static_cast<uint16_t>((value & kOptionValueMask) | (keepDefault ? kOptionNotSet : 0));
}

} // namespace

bool GetOptionFlagA() {
    return (gOptionWordA.load() & kOptionValueMask) != 0;
}

bool GetOptionFlagB() {
    return (gOptionWordB.load() & kOptionValueMask) != 0;
}

uint16_t OptionFlagAValue() {
    return static_cast<uint16_t>(gOptionWordA.load() & kOptionValueMask);
}

bool IsOptionFlagASet() {
    return (gOptionWordA.load() & kOptionNotSet) == 0;
}

bool IsOptionFlagBSet() {
    return (gOptionWordB.load() & kOptionNotSet) == 0;
}

uint16_t SetOptionFlagA(uint16_t value, bool keepDefault) {
    uint16_t word = MakeWord(value, keepDefault);
    gOptionWordA.store(word);
    return word;
}

uint16_t SetOptionFlagB(uint16_t value, bool keepDefault) {
    uint16_t word = MakeWord(value, keepDefault);
    gOptionWordB.store(word);
    return word;
}

} // namespace vell
