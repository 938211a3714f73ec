// The 80-bit IEEE extended number of AIFF sample rates, big-endian.
#pragma once

#include <cstdint>

namespace vell::media {

double ReadExtended80(const uint8_t* bytes);
void WriteExtended80(uint8_t* bytes, double value);

} // namespace vell::media
