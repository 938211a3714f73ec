// For tests: the platform's pipe and anonymous temporary file as owned descriptors.
#pragma once

#include "base/unique_fd.h"

#include <utility>

namespace vell {

// A pipe's read and write ends; both invalid when none can be made.
std::pair<UniqueFd, UniqueFd> MakePipe();

// An empty file open for reading and writing that is gone once it is closed; invalid on failure.
UniqueFd MakeTemporaryFile();

} // namespace vell
