// Moving an item to the trash, the freedesktop way: the item goes to <trash>/files/<name> and a
// <trash>/info/<name>.trashinfo records where it came from and when, so that it can be put back. The
// trash is the home trash (TrashFolder, files/system_folders.h) when it lies on the item's file system,
// else <top>/.Trash-<uid> at the top of the item's file system. An item is never copied into the trash.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <string>

namespace vell::files {

// The item (an absolute path, not followed when it is a link) into the trash under a free name
// ("a.txt", "a.2.txt", ...). Answers 0 or the errno status.
Status MoveToTrash(const std::string& path);

} // namespace vell::files
