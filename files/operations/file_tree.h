// Copying and removing whole items (files, links, folders with their contents) relative to open folder
// descriptors, so that a name is looked up once and links are never followed. Removal never crosses
// into another mounted file system; copies carry the permissions, the dates and the user's extended
// attributes over. FIFOs are recreated, never opened; devices and sockets are not copied.
#pragma once

#include "base/status.h"

#include "base/unique_fd.h"

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace vell {

// The deepest folder nesting that a copy or removal follows.
inline constexpr int kMaxTreeDepth = 256;

// Opens a folder for the *at calls (without following a link at its last component when noFollow).
UniqueFd OpenFolder(const std::string& path, bool noFollow);

// Copies the item `name` of the folder `fromFolder` to the new item `toName` in `toFolder`, which must
// not exist. On failure the partial copy is removed. Answers 0 or the errno status.
Status CopyItemAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName);

// Removes the item `name` of the folder, a folder with everything in it. Links are removed, not
// followed; a folder on another file system than the folder holding it (a mount point) is not entered
// and fails with EBUSY's status. Answers 0 or the errno status of the first failure.
Status RemoveItemAt(int folder, const std::string& name);

// A name that is free in the folder for a temporary item, beginning with ".vell-".
std::string TemporaryNameIn(int folder, const char* purpose);

// Renames in one folder or between two without replacing an existing item (EEXIST then). Falls back
// to a check followed by a rename where the file system cannot refuse by itself.
int RenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Swaps two items atomically where the file system can; otherwise in three renames through a
// temporary name, putting everything back when one fails. 0 or -1 with errno set.
int ExchangeItems(int folder, const std::string& a, const std::string& b);

// The status of an lstat of name in the folder.
Status StatAt(int folder, const std::string& name, struct stat& info);

} // namespace vell
