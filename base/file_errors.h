// The file-manager code of a failed system call's errno value.
#pragma once

#include <cstdint>

namespace vell {

// Maps an errno value to the system's file-manager code (-43 for ENOENT, -54 for EACCES ...); -36 for a
// value without a code of its own.
int32_t FileErrorFromErrno(int error);

} // namespace vell
