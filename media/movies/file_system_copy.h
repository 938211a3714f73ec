// Copying one file, or one folder with its contents, into a folder under a given name, and deleting an
// item with everything in it. The movie insertion copies a remote movie file into the temporary-items
// folder with it. Data, permissions, dates and the user's extended attributes are carried over (the
// files layer's copy); the copy is made under a temporary name beside its target and renamed into
// place, so a failed copy leaves nothing behind and an item it would replace stays as it was.
#pragma once

#include <optional>
#include <string>

#include "base/status.h"

namespace vell::movies {

enum class DuplicateAction {
    kFail,    // an existing item of the target name fails the copy (-48)
    kReplace, // an existing item of the target name is replaced once the copy is complete
};

struct FileSystemCopy {
    std::string source;            // absolute path of a file, link or folder
    std::string destinationFolder; // absolute path of the folder that receives the copy
    // 0 copies everything; n > 0 fills n folder levels and creates the folders below them empty
    // (1: a folder's own files, its sub-folders empty).
    int maxLevels = 0;
    std::optional<std::string> newName; // none: the source's own name
    DuplicateAction duplicate = DuplicateAction::kFail;
};

// Answers the new item's path. -50 when the source or the destination folder does not exist, -1407
// when the destination is no folder, -1234 when a folder would be copied into itself or one of its
// sub-folders, -48 when the name is taken and not to be replaced (or is the source itself), -37 for a
// name that cannot name an item, else the status of the failing file operation.
Result<std::string> CopyFileSystemItem(const FileSystemCopy& copy);

// Deletes a file or link, or a folder with all its contents; folders without the owner's write
// permission are unlocked first. Links are removed, never followed.
Status DeleteFileSystemItem(const std::string& path);

} // namespace vell::movies
