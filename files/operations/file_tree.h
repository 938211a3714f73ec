// Copying and removing whole items (files, links, folders with their contents) relative to open folder
// descriptors, so that a name is looked up once and links are never followed. Removal never crosses
// into another mounted file system; copies carry the permissions, the dates and the user's extended
// attributes over, keep the holes of sparse files, and keep files that are linked more than once in the
// copied folder linked in the copy. FIFOs, sockets and devices are made anew, never opened (a device
// the user may not make is left out). A file copied as the item itself is copied unnamed and named when
// complete, so a copy cut short leaves no half file; the files in a copied folder are made under their
// names, so a folder is copied under a temporary name and renamed into place. A full disk answers -34.
#pragma once

#include "base/status.h"

#include "base/unique_fd.h"

#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace vell::files {

// The deepest folder nesting that a copy or removal follows (the walks hold two descriptors whatever the
// depth); a deeper tree answers -1410 with words that say so.
inline constexpr int kMaxTreeDepth = 4096;

// Opens a folder for the *at calls (without following a link at its last component when noFollow).
UniqueFd OpenFolder(const std::string& path, bool noFollow);

// The permissions of a copied file: the source's, a new file's (0666 less the umask), or given ones.
struct CopiedMode {
    enum Kind { kSource, kNewFile, kGiven } kind = kSource;
    mode_t given = 0;
};

// Copies the item `name` of the folder `fromFolder` to the new item `toName` in `toFolder`, which must
// not exist. With maxLevels n > 0 only n folder levels are filled: the folders below them are created
// empty (1: a folder's own items, its sub-folders empty); 0 copies everything. A file as the item gets
// the permissions `mode` says (the files in a copied folder keep their own). On failure the partial
// copy is removed, read-only folders in it too; a folder's copy whose process ends half-way is left
// whole, so a folder is copied to a temporary item's name (TemporaryNameIn) that the next copy there
// removes (RemoveStaleTemporariesAt). Answers 0 or the errno status (-34 for a full disk).
Status CopyItemAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName,
                  int maxLevels = 0, const CopiedMode& mode = {});

// Copies length bytes from one file's offset to another's: by the kernel where it can, else through a
// buffer. 0, -36 when the source ends early, or the errno status (-34 for a full disk).
Status CopyFileBytes(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t length);

// Removes the item `name` of the folder, a folder with everything in it. Links are removed, not
// followed; the whole item is checked first (CheckRemovableItemAt), so that a removal refused for a
// mount point or a folder that cannot be read or changed removes nothing. With unlockFolders a folder of
// the user's own without the owner's write permission is no refusal: it gets that permission before its
// items are removed. Answers 0 or the errno status of the first failure.
Status RemoveItemAt(int folder, const std::string& name, bool unlockFolders = false);

// Removes an item this process has just made (a partial or an unwanted copy) without the checks of
// RemoveItemAt, its folders made writable first: a copy carries read-only folders over. Answers 0 or the
// status of the first failure.
Status RemoveCopyAt(int folder, const std::string& name);

// Whether the item could be removed whole: no mount point in it (a bind mount of the same file system
// included: EBUSY's status), every folder in it readable, the folder holding it and every folder in it
// that has entries writable (with unlockFolders: writable or the user's own). 0 or the status the
// removal would fail with.
Status CheckRemovableItemAt(int folder, const std::string& name, bool unlockFolders = false);

// True when the item `name` of the folder is the root of a mount, a bind mount of the same file system
// included (by the kernel's mount-root attribute, else by mount ids, else by devices); also when that
// cannot be told.
bool IsMountRootAt(int folder, const std::string& name);

// A name that is free in the folder for a temporary item (TemporaryItemName, base/new_file.h).
std::string TemporaryNameIn(int folder, const char* purpose);

// Removes the temporary items that processes of this user left in the folder when they ended (files
// and folders; a journal is left to the update code: file_update.h).
void RemoveStaleTemporariesAt(int folder);

// Renames in one folder or between two without replacing an existing item (EEXIST then). Falls back
// to a check followed by a rename where the file system cannot refuse by itself.
int RenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Swaps two items atomically where the file system can; otherwise in three renames through a
// temporary name, putting everything back when one fails. 0 or -1 with errno set.
int ExchangeItems(int folder, const std::string& a, const std::string& b);

// The status of an lstat of name in the folder.
Status StatAt(int folder, const std::string& name, struct stat& info);

} // namespace vell::files
