// The user's own folder for temporary items: $TMPDIR/vellarion-<uid>/TemporaryItems ("/tmp" when TMPDIR
// is not an absolute path), and scratch files reserved in a folder under names no other item has.
#pragma once

#include "base/status.h"
#include "base/unique_fd.h"

#include <string>

namespace vell {

// The folder's path; it and the folder that holds it are created with mode 0700 when missing. Refused
// with -54 when either is a link, no folder, or another user's.
Result<std::string> TemporaryItemsFolder();

// A new, empty file of mode 0600 in the open folder, named ".vell-<purpose>-<random>": its descriptor
// (read and write) and its name. The errno status when none can be made.
struct ScratchFile {
    UniqueFd fd;
    std::string name;
};
Result<ScratchFile> CreateScratchFile(int folder, const char* purpose);

} // namespace vell
