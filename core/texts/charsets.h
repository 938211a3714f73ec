// The host's text encoding for a character-set name, as downloaded texts name their character set.
#pragma once

#include <cstdint>

namespace vell {

// Names are compared exactly (case included); an unknown name, or none, gives UTF-8 (1).
int32_t CharsetToTextEncoding(const char* name);

} // namespace vell
