// Where a file is about to be written: the open folder that will hold it and its name there. The path is
// resolved one component at a time, the way the system's own path walk does, with one more rule that
// the system applies only when protected symbolic links are on: a link in a sticky folder (a shared
// folder such as /tmp) is followed only when it belongs to the user or to the folder's owner. Another
// user's link there would let that user choose which file gets replaced. Once resolved, the file is
// created and renamed relative to the open folder, so no link is looked up a second time.
#pragma once

#include "base/unique_fd.h"

#include <string>

#include <sys/stat.h>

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

// Whether a write may replace or update the item found at a file's place: a regular file, or a link
// (replaced itself with FinalLink::kReplace; otherwise put there since the walk, and refused by an open
// that does not follow it). A folder is not, nor a FIFO, a socket or a device: writing to one has
// effects of its own, and one replaced by a file is lost.
bool IsReplaceable(const struct stat& item);

// open(2) of the item at path for writing, reached through ResolveFilePlace and opened relative to the
// folder it reached: a link as the last component is followed under its rule, or with O_NOFOLLOW in
// flags is not (then it is refused as open(2) refuses it: ELOOP, or EEXIST with O_CREAT | O_EXCL).
// An item there that is not replaceable (above) is refused with EISDIR before it is opened; the
// open never waits (O_NONBLOCK) nor takes a terminal. The descriptor (close-on-exec), or -1 with errno
// set: the values of ResolveFilePlace and of openat(2).
int OpenInFilePlace(const std::string& path, int flags, int mode);

// unlink(2) of the item at path, reached through ResolveFilePlace: a link as the last component is
// removed itself, never what it names; a folder is refused (EISDIR). 0, or -1 with errno set.
int RemoveInFilePlace(const std::string& path);

} // namespace vell
