/*
 * Copies a file or folder into a destination folder, and deletes items, on POSIX systems.
 * CopyFileSystemItem reads both items with lstat and follows a destination link once, so the
 * destination must end up a folder. For a folder source, it compares resolved real paths to refuse
 * a copy into the source itself or below it. It then picks the item's name, passes the copy to
 * FileManagerCopyItem and returns the new item's path. DeleteFileSystemItem takes only absolute
 * paths other than the root, resolves each to a folder and a name, and removes the item there.
 */
#include "media/movies/file_system_copy.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include "base/error_codes.h"
#include "base/file_place.h"
#include "files/operations/file_manager.h"
#include "files/operations/file_tree.h"
#include "files/paths/path_utilities.h"
#include "files/paths/volumes.h"

namespace vell::movies {
namespace {

// The status of a missing item is -50; other failures keep their own.
Status StatItem(const std::string& path, struct stat& info) {
    // lstat judges a link by itself rather than by its target.
    if (lstat(path.c_str(), &info) == 0)
        return err::kNoError;
    // ENOTDIR, when a file stands where a folder is expected, counts as missing just as ENOENT
    // does.
    return errno == ENOENT || errno == ENOTDIR ? Status(err::kParamError)
                                               : Status(files::ErrnoToOSErr(errno));
}

std::optional<std::string> RealPath(const std::string& path) {
    // realpath called with a null buffer returns memory from malloc, and the deleter hands it back
    // to free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

// A folder copied into itself or below itself would never end.
Status CheckNotInside(const std::string& destinationFolder, const std::string& sourceFolder) {
    std::optional<std::string> destination = RealPath(destinationFolder);
    std::optional<std::string> source = RealPath(sourceFolder);
    // The failing realpath left its reason in errno.
    if (!destination || !source)
        return files::ErrnoToOSErr(errno);
    // Resolved paths keep links and ".." from hiding the nesting, and a destination that is the
    // source itself is refused as well.
    return files::PathIsInFolder(*destination, *source) ? Status(err::kCopyIntoItself)
                                                        : Status(err::kNoError);
}

} // namespace

Result<std::string> CopyFileSystemItem(const FileSystemCopy& copy) {
    struct stat source;
    struct stat destination;
    VELL_RETURN_IF_ERROR(StatItem(copy.source, source));
    VELL_RETURN_IF_ERROR(StatItem(copy.destinationFolder, destination));
    // A link that reaches a folder is accepted, because the second stat follows it.
    if (S_ISLNK(destination.st_mode) && stat(copy.destinationFolder.c_str(), &destination) != 0)
        return Status(err::kParamError); // a link to nothing
    if (!S_ISDIR(destination.st_mode))
        return Status(err::kNotAFolder);
    // Only a folder can contain its destination.
    if (S_ISDIR(source.st_mode))
        VELL_RETURN_IF_ERROR(CheckNotInside(copy.destinationFolder, copy.source));

    // The trailing separators are stripped first, so "a/b/" is named "b".
    std::string name = copy.newName
                           ? *copy.newName
                           : files::PathBaseName(files::WithoutTrailingSeparators(copy.source).c_str());
    VELL_RETURN_IF_ERROR(files::FileManagerCopyItem(copy.source, copy.destinationFolder, true,
                                                    copy.duplicate == DuplicateAction::kReplace, &name,
                                                    copy.maxLevels));
    std::string folder = files::WithoutTrailingSeparators(copy.destinationFolder);
    // The root gets no second separator: "/" and "x" give "/x", while "/a/" and "x" give "/a/x".
    return (folder == "/" ? folder : folder + "/") + name;
}

Status DeleteFileSystemItem(const std::string& path) {
    std::string item = files::WithoutTrailingSeparators(path);
    // Empty, relative and root paths are refused before anything is touched.
    if (item.empty() || item[0] != '/' || item == "/")
        return err::kParamError;
    FilePlace place;
    if (const int error = ResolveItemPlace(item, place))
        return error == EISDIR ? Status(err::kParamError) : Status(files::ErrnoToOSErr(error));
    return files::RemoveItemAt(place.folder.Get(), place.name, true);
}

} // namespace vell::movies
