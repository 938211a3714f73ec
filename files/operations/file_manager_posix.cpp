// The POSIX form of the file-manager layer: copies, moves and removals relative to open folders, the
// freedesktop trash and symbolic links as aliases.
#include "files/operations/file_manager.h"

#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/file_place.h"
#include "files/operations/file_tree.h"
#include "files/operations/trash.h"
#include "files/paths/path_utilities.h"
#include "files/paths/system_folders.h"
#include "files/paths/volumes.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::files {
namespace {

// An item as its folder and its name, the path's trailing separators left out.
struct ItemPath {
    std::string folder;
    std::string name;
};

std::optional<ItemPath> SplitItem(std::string path) {
    path = WithoutTrailingSeparators(std::move(path));
    if (path.empty() || path[0] != '/' || path == "/")
        return std::nullopt;
    ItemPath item{PathDirName(path.c_str()), PathBaseName(path.c_str())};
    if (item.name == "." || item.name == "..")
        return std::nullopt;
    return item;
}

bool IsItemName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The folder exists and is one: 0, -1407, or the errno status.
Status CheckFolder(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return ErrnoToOSErr(errno);
    return S_ISDIR(info.st_mode) ? err::kNoError : err::kNotAFolder;
}

// True when the folder lies in the source folder (or is it).
bool IsInsideItem(const std::string& folder, const std::string& source) {
    std::optional<std::string> realFolder = RealPath(folder);
    std::optional<std::string> realSource = RealPath(source);
    return realFolder && realSource && PathIsInFolder(*realFolder, *realSource);
}

bool SameItem(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Status FailedWithErrno() {
    return WriteErrorToOSErr(errno);
}

// The status of a path the resolver (base/file_place.h) did not resolve: -54 for another user's link in
// a sticky folder, as a file about to be written answers it.
Status Unresolved(int error) {
    return WriteErrorToOSErr(error);
}

std::string ChildPath(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

// Puts the finished copy (temporary in the folder) in the target's place. When the replaced item cannot
// be removed, the swap is undone: the old item is back, the copy gone, and the failure answered.
Status PlaceCopy(int folder, const std::string& temporary, const std::string& target, bool targetExists) {
    if (targetExists) {
        if (ExchangeItems(folder, temporary, target) != 0) {
            Status status = FailedWithErrno();
            (void)RemoveCopyAt(folder, temporary);
            return status;
        }
        // The replaced item is now under the temporary name.
        if (Status status = CheckRemovableItemAt(folder, temporary); !status.ok()) {
            if (ExchangeItems(folder, temporary, target) == 0)
                (void)RemoveCopyAt(folder, temporary);
            return status;
        }
        return RemoveItemAt(folder, temporary);
    }
    if (RenameNoReplace(folder, temporary, folder, target) != 0) {
        Status status = errno == EEXIST ? err::kDuplicateName : FailedWithErrno();
        (void)RemoveCopyAt(folder, temporary);
        return status;
    }
    return err::kNoError;
}

// True when the item (a real path) is or holds a volume (so the volumes folder too), the home folder, or
// a system folder that the folder codes name.
bool IsOrHoldsAProtectedFolder(const std::string& item) {
    if (std::optional<std::vector<Volume>> volumes = MountedVolumes())
        for (const Volume& volume : *volumes)
            if (PathIsInFolder(volume.realMountPath, item) || PathIsInFolder(volume.mountPath, item))
                return true;
    auto holds = [&item](const std::optional<std::string>& folder) {
        std::optional<std::string> real = folder ? RealPath(*folder) : std::nullopt;
        return real && PathIsInFolder(*real, item);
    };
    if (holds(GetHomeFolderPath()))
        return true;
    for (SystemFolder system : {SystemFolder::System, SystemFolder::Applications}) {
        std::string path;
        if (FindSystemFolder(system, path).ok() && holds(path))
            return true;
    }
    return false;
}

// The source's place and the destination folder of a copy or move, open, and the source's details.
struct Transfer {
    FilePlace from;
    UniqueFd toFolder;
    std::string toFolderPath; // without links
    struct stat source;
};

// Resolves the source and the destination folder of a copy or move and reads the source's details; a
// folder copied or moved into itself or below itself, which would never end, is refused.
Status OpenTransfer(const std::string& item, const std::string& destFolder, Transfer& transfer) {
    if (const int error = ResolveItemPlace(item, transfer.from))
        return error == EISDIR ? Status(err::kParamError) : Unresolved(error);
    if (const int error = ResolveFolderPlace(destFolder, transfer.toFolder, transfer.toFolderPath))
        return Unresolved(error);
    if (Status status = StatAt(transfer.from.folder.Get(), transfer.from.name, transfer.source); !status.ok())
        return status;
    if (S_ISDIR(transfer.source.st_mode) &&
        IsInsideItem(transfer.toFolderPath, ChildPath(transfer.from.folderPath, transfer.from.name)))
        return err::kParamError;
    return err::kNoError;
}

// Resolves an item to be changed itself: "/" and paths ending in ".." answer `named`.
Status ResolveItem(const std::string& item, FilePlace& place, Status named) {
    if (const int error = ResolveItemPlace(item, place))
        return error == EISDIR ? named : Unresolved(error);
    return err::kNoError;
}

} // namespace

bool IsProtectedItem(const std::string& path) {
    std::optional<ItemPath> item = SplitItem(path);
    if (!item)
        return true; // "/" and what names no item
    UniqueFd folder = OpenFolder(item->folder, false);
    struct stat info;
    if (!folder.Valid() || !StatAt(folder.Get(), item->name, info).ok())
        return false; // nothing there to protect
    if (S_ISLNK(info.st_mode))
        return false;
    if (IsMountRootAt(folder.Get(), item->name))
        return true; // a mount point, a bind mount of the same file system included
    std::optional<std::string> real = RealPath(path);
    if (!real || *real == "/")
        return true;
    return IsOrHoldsAProtectedFolder(*real) || (S_ISDIR(info.st_mode) && HoldsAMountPoint(*real));
}

Status FileManagerCopyItem(const std::string& source, const std::string& destFolder, bool destIsFolder,
                           bool replace, const std::string* newName, int maxLevels,
                           CopyPermissions permissions) {
    std::string folderPath = destFolder;
    std::string targetName = newName != nullptr ? *newName : std::string();
    if (!destIsFolder) {
        std::optional<ItemPath> target = SplitItem(destFolder);
        if (!target)
            return err::kBadName;
        folderPath = target->folder;
        targetName = target->name;
    }
    if (Status status = CheckFolder(folderPath); !status.ok())
        return status;
    std::optional<ItemPath> from = SplitItem(source);
    if (!from)
        return err::kParamError;
    if (targetName.empty() && newName == nullptr)
        targetName = from->name;
    if (!IsItemName(targetName))
        return err::kBadName;

    Transfer transfer;
    if (Status status = OpenTransfer(source, folderPath, transfer); !status.ok())
        return status;
    const int fromFolder = transfer.from.folder.Get();
    const std::string& fromName = transfer.from.name;
    const int toFolder = transfer.toFolder.Get();
    const struct stat& sourceInfo = transfer.source;

    struct stat targetInfo;
    bool targetExists = StatAt(toFolder, targetName, targetInfo).ok();
    if (targetExists) {
        // The copy onto the source itself would delete the source: it is refused like any taken name.
        if (!replace || SameItem(sourceInfo, targetInfo))
            return err::kDuplicateName;
        if (IsProtectedItem(ChildPath(transfer.toFolderPath, targetName)))
            return err::kPermissionError;
        // The old item must go once the copy is in place: what would keep it is found before anything
        // is copied.
        if (Status status = CheckRemovableItemAt(toFolder, targetName); !status.ok())
            return status;
    }
    CopiedMode mode;
    if (permissions == CopyPermissions::kExport)
        mode = targetExists && S_ISREG(targetInfo.st_mode)
                   ? CopiedMode{CopiedMode::kGiven, targetInfo.st_mode}
                   : CopiedMode{CopiedMode::kNewFile, 0};
    RemoveStaleTemporariesAt(toFolder);
    // A file is named only when complete, so a new one takes its name at once; a folder, or what replaces
    // an item, is made under a temporary name first.
    if (S_ISREG(sourceInfo.st_mode) && !targetExists) {
        Status status = CopyItemAt(fromFolder, fromName, toFolder, targetName, maxLevels, mode);
        return status.code() == ErrnoToOSErr(EEXIST) ? Status(err::kDuplicateName) : status;
    }
    std::string temporary = TemporaryNameIn(toFolder, "copy");
    if (Status status = CopyItemAt(fromFolder, fromName, toFolder, temporary, maxLevels, mode); !status.ok())
        return status;
    return PlaceCopy(toFolder, temporary, targetName, targetExists);
}

Status FileManagerMoveItem(const std::string& item, const std::string& destFolder) {
    if (Status status = CheckFolder(destFolder); !status.ok())
        return status;
    if (!SplitItem(item))
        return err::kParamError;
    Transfer transfer;
    if (Status status = OpenTransfer(item, destFolder, transfer); !status.ok())
        return status;
    const int fromFolder = transfer.from.folder.Get();
    const std::string& name = transfer.from.name;
    const int toFolder = transfer.toFolder.Get();
    if (RenameNoReplace(fromFolder, name, toFolder, name) == 0)
        return err::kNoError;
    if (errno == EEXIST)
        return err::kDuplicateName;
    if (errno != EXDEV)
        return FailedWithErrno();

    // Another file system: a complete copy is put in place first, then the original is removed; what
    // would keep the original from being removed is found before anything is copied.
    struct stat existing;
    if (StatAt(toFolder, name, existing).ok())
        return err::kDuplicateName;
    if (Status status = CheckRemovableItemAt(fromFolder, name); !status.ok())
        return status;
    RemoveStaleTemporariesAt(toFolder);
    std::string temporary = TemporaryNameIn(toFolder, "move");
    if (Status status = CopyItemAt(fromFolder, name, toFolder, temporary); !status.ok())
        return status;
    if (Status status = PlaceCopy(toFolder, temporary, name, false); !status.ok())
        return status;
    return RemoveItemAt(fromFolder, name);
}

Status FileManagerRenameItem(const std::string& item, const std::string& newName) {
    if (!IsItemName(newName))
        return err::kBadName;
    if (!SplitItem(item))
        return err::kParamError;
    FilePlace place;
    if (Status status = ResolveItem(item, place, err::kParamError); !status.ok())
        return status;
    if (place.name == newName)
        return err::kNoError;
    if (RenameNoReplace(place.folder.Get(), place.name, place.folder.Get(), newName) == 0)
        return err::kNoError;
    return errno == EEXIST ? err::kDuplicateName : FailedWithErrno();
}

Status FileManagerRemoveItem(const std::string& item) {
    if (!SplitItem(item) || IsProtectedItem(item))
        return err::kPermissionError;
    FilePlace place;
    if (Status status = ResolveItem(item, place, err::kPermissionError); !status.ok())
        return status;
    if (IsProtectedItem(ChildPath(place.folderPath, place.name)))
        return err::kPermissionError;
    return RemoveItemAt(place.folder.Get(), place.name);
}

Status FileManagerTrashItem(const std::string& item) {
    if (IsProtectedItem(item))
        return err::kPermissionError;
    return MoveToTrash(item);
}

Status FileManagerCreateDirectory(const std::string& folder, const std::string& name) {
    std::string rest = name;
    while (rest.size() > 1 && rest.back() == '/')
        rest.pop_back();
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!IsItemName(part))
            return err::kBadName;
        parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    UniqueFd current;
    std::string resolved;
    if (const int error = ResolveFolderPlace(folder, current, resolved))
        return Unresolved(error);
    for (const std::string& part : parts) {
        if (mkdirat(current.Get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return FailedWithErrno();
        UniqueFd next(openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid())
            return errno == ENOTDIR || errno == ELOOP ? err::kDuplicateName : FailedWithErrno();
        current = std::move(next);
    }
    return err::kNoError;
}

Status FileManagerCreateAliasFile(const std::string& target, const std::string& aliasPath) {
    FilePlace place;
    if (const int error = ResolveFilePlace(aliasPath, FinalLink::kReplace, place))
        return Unresolved(error);
    if (symlinkat(target.c_str(), place.folder.Get(), place.name.c_str()) == 0)
        return err::kNoError;
    return errno == EEXIST ? err::kDuplicateName : FailedWithErrno();
}

bool IsFolderItem(const std::string& path) {
    struct stat info;
    return lstat(WithoutTrailingSeparators(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace vell::files
