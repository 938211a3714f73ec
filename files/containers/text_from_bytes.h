// A text result made from a file's bytes: a byte-order mark picks UTF-8, UTF-16LE or UTF-16BE; bytes
// without one are text in the encoding they came with.
#pragma once

#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>

namespace vell::files {

// At least 4 bytes beginning EF BB BF: UTF-8 text of the rest; FF FE: UTF-16LE of the (size - 2) / 2
// units behind it; FE FF: the same in UTF-16BE. Anything else, every text shorter than 4 bytes
// included: the bytes in `encoding` (a host text encoding; 0 is the system's native encoding).
// Answers the host's status of setting the result.
int16_t SetTextResultFromFileBytes(const uint8_t* bytes, size_t size, HostData* result, int32_t encoding = 0);

} // namespace vell::files
