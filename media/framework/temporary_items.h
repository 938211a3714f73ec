// Temporary files of the media code, in the user's temporary-items folder (base/temporary_items.h). Names
// are "temp-<n>" plus an extension, reserved by creating the file with O_EXCL.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace vell::media {

// A new empty file in the temporary-items folder, "temp-<n><extension>" (extension with its dot, e.g.
// ".wav"); its path.
Result<std::string> CreateTemporaryFile(std::string_view extension);

// The folder part of a POSIX path: "." for a bare name, "/" for a name in the root.
std::string FolderOfPath(const std::string& path);

} // namespace vell::media
