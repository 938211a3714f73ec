// Temporary files of the media code, in the user's temporary-items folder (base/temporary_items.h). Names
// are "temp-<n>" plus an extension, reserved by creating the file with O_EXCL. A reserved file is empty
// until its contents replace it, and carries the id of the process that reserved it (in the extended
// attribute user.vellarion.writer), so that one an agent reserved and never filled before it ended can
// be told from a running agent's and from a finished result.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace vell::media {

// A new empty file in the temporary-items folder, "temp-<n><extension>" (extension with its dot, e.g.
// ".wav"); its path.
Result<std::string> CreateTemporaryFile(std::string_view extension);

// Removes from the open temporary-items folder the files that processes which have ended reserved and
// never filled (empty, and marked with their process id). A file system without extended attributes
// keeps them: they cannot be told from a running agent's.
void RemoveAbandonedTemporaryFiles(int folder);

// The folder part of a path: "." for a bare name, "/" for a name in the root (on Windows also "C:\\"
// for a name in a drive's root, and "\\" separates as "/" does).
std::string FolderOfPath(const std::string& path);

} // namespace vell::media
