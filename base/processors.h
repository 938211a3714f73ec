// How many processors this process may run on: the ones its affinity allows, which a container, taskset
// or a job object may make fewer than the machine has.
#pragma once

namespace vell {

// At least 1.
unsigned UsableProcessors();

} // namespace vell
