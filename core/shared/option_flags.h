// The two option words of the multimedia workarounds: A is the "rfworkaround" word, B the
// "lmworkaround" word. Bits 0 to 14 hold the value; bit 15 set means that the value was not set
// explicitly, so that the caller applies its default. Both start as 0x8000.
#pragma once

#include <cstdint>

namespace vell {

inline constexpr uint16_t kOptionNotSet = 0x8000;
inline constexpr uint16_t kOptionValueMask = 0x7FFF;

// True when the value bits are not 0.
bool GetOptionFlagA();
bool GetOptionFlagB();
// The value bits of the "rfworkaround" word.
uint16_t OptionFlagAValue();
// True when the value was set explicitly (bit 15 clear).
bool IsOptionFlagASet();
bool IsOptionFlagBSet();
// Value bits := value, bit 15 := keepDefault; answers the new word.
uint16_t SetOptionFlagA(uint16_t value, bool keepDefault);
uint16_t SetOptionFlagB(uint16_t value, bool keepDefault);

} // namespace vell
