// The file-manager code of a failed system call's errno value.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <string_view>

namespace vell {

// Maps an errno value to the system's file-manager code (-43 for ENOENT, -54 for EACCES, -34 for a full
// disk or quota ...); -36 for a value without a code of its own.
int32_t FileErrorFromErrno(int error);

// The sentence that names a file size limit, which no code's text does.
inline constexpr std::string_view kFileSizeLimitSentence =
    "The file would grow past the file size limit of this process.";

// The failure of a write by its errno value (0 for a short write without one): the value's code, with
// `what` as its message. A full disk keeps the text of its code ("The disk is full."); a file that
// would pass the process's file size limit (EFBIG) says so (kFileSizeLimitSentence).
Status WriteError(int error, std::string_view what);

// Whether the failure is a write's that met the file size limit (WriteError).
bool MetFileSizeLimit(const Status& failure);

} // namespace vell
