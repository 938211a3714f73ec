// The thin file-manager layer under the file functions: copy, move, rename, delete, trash, create
// folders and aliases. Paths are the platform's absolute paths in UTF-8 (FileSpecToNativePath); a name
// names one item in its folder. Answers 0, -37 for a name that cannot name an item in its folder (empty,
// ".", "..", or holding "/"), -48 when the target name is taken, -50 for a folder copied or moved into
// itself, -54 for an item the layer protects, -1407 when a destination is no folder, else the errno
// status. The Windows form (files/operations/file_manager_windows.cpp over
// platform/windows/file_operations.h) answers that layer's statuses: 7 for a copy's taken target, 516 for a
// rename's, the system's errors.
//
// Nothing is replaced or lost on the way: copies are made under a temporary name in the destination
// folder and renamed into place (an item being replaced is swapped out only when the copy is complete,
// and the copy onto the source itself is refused); moves and renames never replace an existing item;
// removal does not follow links nor enter other mounted file systems, and refuses the protected items.
#pragma once

#include "base/status.h"

#include "core/shared/file_location.h"

#include <cstdint>
#include <string>

namespace vell::files {

// True for the items that are never deleted, trashed or replaced: the root, volume roots and other
// mount points, the home folder, the system folders of the folder codes ".S" and ".A", and the folders
// that hold any of them (the volumes folder among them). A link is never protected (removing it loses
// nothing).
bool IsProtectedItem(const std::string& path);

// True when the item is a folder. A symbolic link to a folder is not one; on Windows a folder's link or
// junction counts as a folder, so that deleting it asks for the folder flag.
bool IsFolderItem(const std::string& path);

// Copies the source (a file, a link or a folder with its contents) into the folder as newName (null:
// the source's own name); with replace an existing item of that name is replaced once the copy is
// complete. With destIsFolder false, destFolder is the target's own path. maxLevels limits the folder
// levels that are filled (CopyItemAt; on Windows only 0, anything else answers -4). A file copied as
// an export gets the permissions of a file the user makes (0666 less the umask) or, when it replaces
// one, that file's own; on Windows the copy's own.
enum class CopyPermissions { kSource, kExport };
Status FileManagerCopyItem(const std::string& source, const std::string& destFolder, bool destIsFolder,
                           bool replace, const std::string* newName, int maxLevels = 0,
                           CopyPermissions permissions = CopyPermissions::kSource);
// Moves the item into the folder under its own name, across file systems too.
Status FileManagerMoveItem(const std::string& item, const std::string& destFolder);
// Gives the item a new name in its own folder.
Status FileManagerRenameItem(const std::string& item, const std::string& newName);
// Deletes the item for good, a folder with its contents.
Status FileManagerRemoveItem(const std::string& item);
// Moves the item to the trash (on Windows the recycle bin).
Status FileManagerTrashItem(const std::string& item);
// Creates folder/name with its missing intermediate folders ("a/b" creates a, then b in it); an existing
// folder is fine. No part of the name may be empty, "." or "..", and no link is followed on the way, so
// the new folders stay inside the folder. On Windows the name is one folder's (no separators).
Status FileManagerCreateDirectory(const std::string& folder, const std::string& name);
// Writes an alias (a symbolic link to the target's path; on Windows a shell link, aliasPath receiving
// ".LNK" unless its extension begins with ".lnk") at aliasPath.
Status FileManagerCreateAliasFile(const std::string& target, const std::string& aliasPath);

// The body of Vell_CopyItem: into dest when it is an existing folder, else as dest (its folder must
// exist). With keepExtension a new name without "." receives the source's extension. Answers 0, the
// status of the copy, or 996 after writing the error result "Destination directory must exist".
Status CopyItemIntoFolder(const XFileSpec& source, const XFileSpec& dest, bool replace, bool keepExtension);

} // namespace vell::files
