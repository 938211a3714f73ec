// What Vell_Get and Vell_Set share: the player a number row acts on, and reading a setting of the pool.
#pragma once

#include "base/status.h"
#include "hostapi/types.h"
#include "media/sound/media_pool.h"

#include <cstdint>

namespace vell::bodies {

// The player number of a number row: parameter `index` when present (0, all players and the defaults,
// when it is no number), else 0. -50 when more parameters are given than the row takes.
Result<uint64_t> PlayerNumberParameter(const HostDataVect* parms, uint32_t index);

} // namespace vell::bodies
