// The user's own folder for temporary items: $TMPDIR/vellarion-<uid>/TemporaryItems ("/tmp" when TMPDIR
// is not an absolute path); on Windows <the user's temporary folder>\Vellarion\TemporaryItems. The files
// and the media code keep their scratch and temporary files there.
#pragma once

#include "base/status.h"
#include "base/unique_fd.h"

#include <string>

namespace vell {

// The folder's path. It and the folder that holds it are made with mode 0700 when missing and kept at
// that mode; refused when either is a link or no folder (-1407) or another user's (-54).
Result<std::string> TemporaryItemsFolder();

// The folder opened for reading when it exists and it and the folder that holds it are the user's own
// and no links; invalid otherwise (always on Windows, which opens no folders as descriptors). Nothing is
// made.
UniqueFd OpenExistingTemporaryItemsFolder();

} // namespace vell
