// Temporary items: the user's folder $TMPDIR/vellarion-<uid>/TemporaryItems (else under /tmp), made
// with mode 0700 and refused when it, or the folder above it, is a symbolic link or belongs to someone
// else. Names are "temp-<n>" plus an extension, reserved by creating the file with O_EXCL.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace vell::media {

// The folder, made when missing.
Result<std::string> TemporaryItemsFolder();
// A new empty file in it, "temp-<n><extension>" (extension with its dot, e.g. ".wav"); its path.
Result<std::string> CreateTemporaryFile(std::string_view extension);

// Maps an errno value to the system's file-manager code.
int32_t FileErrorFromErrno(int error);

// The folder part of a POSIX path: "." for a bare name, "/" for a name in the root.
std::string FolderOfPath(const std::string& path);

} // namespace vell::media
