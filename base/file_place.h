// Where a file is about to be written: the open folder that will hold it and its name there. The path is
// resolved one component at a time, the way the system's own path walk does, with one more rule that
// the system applies only when protected symbolic links are on: a link in a sticky folder (a shared
// folder such as /tmp) is followed only when it belongs to the user or to the folder's owner. Another
// user's link there would let that user choose which file gets replaced. Once resolved, the file is
// created and renamed relative to the open folder, so no link is looked up a second time.
#pragma once

#include "base/unique_fd.h"

#include <string>

namespace vell {

// What the last component of the path is when it is a symbolic link: followed to the file it names
// (the link stays and that file is written), or the item to replace itself.
enum class FinalLink { kFollow, kReplace };

struct FilePlace {
    UniqueFd folder;        // opened for reading where the user may, else only for the *at calls
    std::string folderPath; // without links
    std::string name;       // never empty, ".", ".." nor holding "/"
};

// Resolves the path of a file to be written (the file itself may be missing). 0 or an errno value:
// EACCES for a link the rule refuses, EISDIR for a path that names a folder ("/", "x/", "x/.."),
// ENOENT or ENOTDIR for a folder on the way that is missing or none, ELOOP for too many links.
int ResolveFilePlace(const std::string& path, FinalLink finalLink, FilePlace& place);

// The path of a file to be written with every link followed under the rule above: 0 or the errno
// value of ResolveFilePlace.
int ResolvePathForWriting(const std::string& path, std::string& resolved);

// The place of an item to be changed itself (copied, moved, renamed or removed): its folder resolved
// under the rule above and its name there. A link as the last component is the item, never followed;
// trailing separators are left out. 0, ENOENT when there is no such item, or the errno value of
// ResolveFilePlace (EISDIR for "/" or a path ending in "..").
int ResolveItemPlace(const std::string& path, FilePlace& place);

// The folder a path names, every link on the way and at its end followed under the rule above, open
// (for reading where the user may) with its path without links. 0, ENOTDIR when it is no folder, or the
// errno value of ResolveFilePlace.
int ResolveFolderPlace(const std::string& path, UniqueFd& folder, std::string& folderPath);

} // namespace vell
