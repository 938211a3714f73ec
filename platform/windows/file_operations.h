// The Windows forms of the file manager's operations under the file functions: copy, move, rename,
// delete, trash, create folders and shell links. Paths are absolute Windows paths in UTF-8 ("C:\a\b");
// a folder's path may end in "\". Paths of 300 characters or more are refused (-2110).
//
// Statuses: 0; 7 the copy's target is taken (also the copy onto its own source); 516 the rename's new
// name is taken; -48 the move's target is taken; -37 a name that cannot name an item in its folder
// (empty, ".", "..", or holding "\", "/" or ":"); -50 a folder copied or moved into itself, or a missing
// argument; -54 an item that is never deleted, trashed or replaced (a drive root, the Windows folder, the
// profile folder and the folders that hold it); else the system's or the shell's error.
//
// Nothing is replaced or lost on the way: a copy is made under a temporary name in the destination
// folder and put in place only once it is complete; moves and renames never replace an existing item.
#pragma once

#include "base/status.h"

#include <string>
#include <string_view>

namespace vell::windows {

// A name that names one item in its folder: not empty, not "." or "..", without a separator or the ":"
// of an alternate data stream.
bool IsItemName(std::wstring_view name);

// True for the items that are never deleted, trashed or replaced.
bool IsProtectedItem(const std::string& path);

// Copies the source (a file or a folder with its contents) into the folder, as newName when given (else
// under its own name); with replace an existing item of that name is replaced once the copy is complete.
Status FileManagerCopyItem(const std::string& source, const std::string& destFolder, bool replace,
                           const std::string* newName);
// Moves the item into the folder under its own name.
Status FileManagerMoveItem(const std::string& item, const std::string& destFolder);
// Gives the item a new name in its own folder.
Status FileManagerRenameItem(const std::string& item, const std::string& newName);
// Creates the folder named name in the parent folder.
Status FileManagerCreateDirectory(const std::string& parent, const std::string& name);
// Deletes the item for good, a folder with its contents.
Status FileManagerRemoveItem(const std::string& item);
// Moves the item, a file or a folder, into the recycle bin.
Status FileManagerTrashItem(const std::string& item);
// Writes a shell link to the target at linkPath, which receives the extension ".LNK" unless its
// extension begins with ".lnk" in any case.
Status FileManagerCreateAliasFile(const std::string& target, const std::string& linkPath);

// Opens the item with the shell's default verb, as a double-click would, without an owner window and
// without the shell's own error messages; -34 when the shell cannot open it.
Status OpenItemWithShell(const std::wstring& path);

} // namespace vell::windows
