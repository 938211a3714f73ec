/*
 * Performs file-manager operations on absolute POSIX paths: copy, move, rename, remove, trash,
 * create folders and create symbolic links. Each operation splits a path into its folder and name,
 * opens the folder as a descriptor, and works through the *At helpers relative to it. A copy is
 * first made under a temporary name in the target folder; PlaceCopy then exchanges it with an
 * existing target or renames it without replacing, so a failed copy leaves the old target in
 * place. IsProtectedItem is consulted before a replace, removal or trash.
 */
#include "files/file_manager.h"

#include "core/result_text.h"
#include "files/file_status.h"
#include "files/file_tree.h"
#include "files/path_utilities.h"
#include "files/path_writers.h"
#include "files/system_folders.h"
#include "files/trash.h"
#include "files/volumes.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

// An item as its folder and its name, the path's trailing separators left out.
struct ItemPath {
    // Parent part of the path, from PathDirName.
    std::string folder;
    // Last component, from PathBaseName; never "." or "..".
    std::string name;
};

// Only absolute paths name an item: an empty path, a relative path and "/" give nullopt. Trailing
// separators are dropped first, so "/a/b/" names the same item as "/a/b".
std::optional<ItemPath> SplitItem(std::string path) {
    path = WithoutTrailingSeparators(std::move(path));
    if (path.empty() || path[0] != '/' || path == "/")
        return std::nullopt;
    ItemPath item{PathDirName(path.c_str()), PathBaseName(path.c_str())};
    if (item.name == "." || item.name == "..")
        return std::nullopt;
    return item;
}

// A single path component: not empty, not "." or "..", and with no '/' or NUL that would make it a
// path or cut it short.
bool IsItemName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<std::string> RealPath(const std::string& path) {
    // realpath with a null buffer allocates the result, which is released with free; a path that
    // does not resolve, a missing one included, gives nullopt.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

// The folder exists and is one: 0, -1407, or the errno status.
int32_t CheckFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return ErrnoToOSErr(errno);
    return S_ISDIR(info.st_mode) ? kFileOK : kFileNotAFolder;
}

// True when the folder lies in the source folder (or is it).
bool IsInsideItem(const std::string& folder, const std::string& source) {
    // Both paths are resolved, so links and ".." cannot hide that the target lies in the source.
    // If either fails to resolve, the answer is false.
    std::optional<std::string> realFolder = RealPath(folder);
    std::optional<std::string> realSource = RealPath(source);
    return realFolder && realSource && PathIsInFolder(*realFolder, *realSource);
}

bool SameItem(const struct stat& a, const struct stat& b) {
    // Device and inode together identify one file, whatever path or hard link reaches it.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int32_t Failed() {
    // errno is read here, so this must run straight after the failing call, before cleanup calls
    // can change it.
    return ErrnoToOSErr(errno);
}

// Puts the finished copy (temporary in the folder) in the target's place. When the replaced item cannot
// be removed, the swap is undone: the old item is back, the copy gone, and the failure answered.
int32_t PlaceCopy(int folder, const std::string& temporary, const std::string& target, bool targetExists) {
    if (targetExists) {
        if (ExchangeItems(folder, temporary, target) != 0) {
            // The status is taken before RemoveCopyAt, which could overwrite errno.
            int32_t status = Failed();
            RemoveCopyAt(folder, temporary);
            return status;
        }
        // The replaced item is now under the temporary name.
        if (int32_t status = CheckRemovableItemAt(folder, temporary); status != kFileOK) {
            // The swap is reversed, and the temporary, now the copy again, is removed only when
            // that succeeds. If the reversal fails, nothing is removed, so neither item is lost.
            if (ExchangeItems(folder, temporary, target) == 0)
                RemoveCopyAt(folder, temporary);
            return status;
        }
        // The replaced item now sits under the temporary name, and its removal answers for the
        // whole copy.
        return RemoveItemAt(folder, temporary);
    }
    if (RenameNoReplace(folder, temporary, folder, target) != 0) {
        // EEXIST here means the name was taken after the earlier check; it is reported like any
        // taken name.
        int32_t status = errno == EEXIST ? kFileDuplicateName : Failed();
        RemoveCopyAt(folder, temporary);
        return status;
    }
    return kFileOK;
}

// True when the item (a real path) is or holds a volume (so the volumes folder too), the home folder, or
// a system folder that the folder codes name.
bool IsOrHoldsAProtectedFolder(const std::string& item) {
    // Both the resolved and the given mount path are tested, since they can differ. If the volume
    // list is unavailable, only the checks below apply.
    if (std::optional<std::vector<Volume>> volumes = MountedVolumes())
        for (const Volume& volume : *volumes)
            if (PathIsInFolder(volume.realMountPath, item) || PathIsInFolder(volume.mountPath, item))
                return true;
    // A folder that is unknown or does not resolve never counts as held.
    auto holds = [&item](const std::optional<std::string>& folder) {
        std::optional<std::string> real = folder ? RealPath(*folder) : std::nullopt;
        return real && PathIsInFolder(*real, item);
    };
    if (holds(GetHomeFolderPath()))
        return true;
    for (SystemFolder system : {SystemFolder::System, SystemFolder::Applications}) {
        std::string path;
        // A failed lookup of a system folder is skipped, not treated as protected.
        if (FindSystemFolder(system, path) == kFileOK && holds(path))
            return true;
    }
    return false;
}

} // namespace

bool IsProtectedItem(const std::string& path) {
    std::optional<ItemPath> item = SplitItem(path);
    // Refusing here makes removal and trash of "/" or of a path without an item name fail with
    // access denied.
    if (!item)
        return true; // "/" and what names no item
    UniqueFd folder = OpenFolder(item->folder, false);
    struct stat info;
    // A missing item or an unopenable folder has nothing to protect.
    if (!folder.Valid() || StatAt(folder.Get(), item->name, info) != kFileOK)
        return false; // nothing there to protect
    // Only the link itself would be affected, not its target, so a symbolic link is never
    // protected.
    if (S_ISLNK(info.st_mode))
        return false;
    if (IsMountRootAt(folder.Get(), item->name))
        return true; // a mount point, a bind mount of the same file system included
    std::optional<std::string> real = RealPath(path);
    // A path that fails to resolve, or that resolves to "/", is protected.
    if (!real || *real == "/")
        return true;
    return IsOrHoldsAProtectedFolder(*real);
}

// When destIsFolder is set, destFolder is the folder and the target is newName or, when newName is
// null, the source's name. Otherwise destFolder is the full target path and newName is ignored. A
// newName pointing to an empty string is refused as a bad name rather than replaced by the
// source's name.
int32_t FileManagerCopyItem(const std::string& source, const std::string& destFolder, bool destIsFolder,
                            bool replace, const std::string* newName) {
    std::string folderPath = destFolder;
    std::string targetName = newName != nullptr ? *newName : std::string();
    if (!destIsFolder) {
        std::optional<ItemPath> target = SplitItem(destFolder);
        if (!target)
            return kFileBadName;
        folderPath = target->folder;
        targetName = target->name;
    }
    // The destination folder is checked before the source, so a missing folder is reported even
    // when the source is missing too.
    if (int32_t status = CheckFolder(folderPath); status != kFileOK)
        return status;
    std::optional<ItemPath> from = SplitItem(source);
    if (!from)
        return kFileParameterError;
    if (targetName.empty() && newName == nullptr)
        targetName = from->name;
    if (!IsItemName(targetName))
        return kFileBadName;

    UniqueFd fromFolder = OpenFolder(from->folder, false);
    UniqueFd toFolder = OpenFolder(folderPath, false);
    if (!fromFolder.Valid() || !toFolder.Valid())
        return Failed();
    struct stat sourceInfo;
    if (int32_t status = StatAt(fromFolder.Get(), from->name, sourceInfo); status != kFileOK)
        return status;
    // Copying a folder into itself or one of its subfolders would keep finding new items to copy.
    if (S_ISDIR(sourceInfo.st_mode) && IsInsideItem(folderPath, source))
        return kFileParameterError; // a folder copied into itself would never end

    struct stat targetInfo;
    bool targetExists = StatAt(toFolder.Get(), targetName, targetInfo) == kFileOK;
    if (targetExists) {
        // The copy onto the source itself would delete the source: it is refused like any taken name.
        if (!replace || SameItem(sourceInfo, targetInfo))
            return kFileDuplicateName;
        // An existing target that is protected is never replaced.
        if (IsProtectedItem(folderPath + "/" + targetName))
            return kFileAccessDenied;
        // The old item must go once the copy is in place: what would keep it is found before anything
        // is copied.
        if (int32_t status = CheckRemovableItemAt(toFolder.Get(), targetName); status != kFileOK)
            return status;
    }
    // The temporary lies in the target folder, so the final exchange or rename stays within one
    // folder.
    std::string temporary = TemporaryNameIn(toFolder.Get(), "copy");
    if (int32_t status = CopyItemAt(fromFolder.Get(), from->name, toFolder.Get(), temporary);
        status != kFileOK)
        return status;
    return PlaceCopy(toFolder.Get(), temporary, targetName, targetExists);
}

// The item keeps its name; a move within one file system is a single rename.
int32_t FileManagerMoveItem(const std::string& item, const std::string& destFolder) {
    if (int32_t status = CheckFolder(destFolder); status != kFileOK)
        return status;
    std::optional<ItemPath> from = SplitItem(item);
    if (!from)
        return kFileParameterError;
    UniqueFd fromFolder = OpenFolder(from->folder, false);
    UniqueFd toFolder = OpenFolder(destFolder, false);
    if (!fromFolder.Valid() || !toFolder.Valid())
        return Failed();
    struct stat info;
    if (int32_t status = StatAt(fromFolder.Get(), from->name, info); status != kFileOK)
        return status;
    if (S_ISDIR(info.st_mode) && IsInsideItem(destFolder, item))
        return kFileParameterError;
    // An item of the same name in the destination is refused, not replaced.
    if (RenameNoReplace(fromFolder.Get(), from->name, toFolder.Get(), from->name) == 0)
        return kFileOK;
    if (errno == EEXIST)
        return kFileDuplicateName;
    // Only EXDEV, another file system, falls through to copy-and-remove; every other failure is
    // answered at once.
    if (errno != EXDEV)
        return Failed();

    // Another file system: a complete copy is put in place first, then the original is removed; what
    // would keep the original from being removed is found before anything is copied.
    struct stat existing;
    // The name is checked before the copy, so a taken name costs no copying; PlaceCopy would only
    // find it afterwards.
    if (StatAt(toFolder.Get(), from->name, existing) == kFileOK)
        return kFileDuplicateName;
    if (int32_t status = CheckRemovableItemAt(fromFolder.Get(), from->name); status != kFileOK)
        return status;
    std::string temporary = TemporaryNameIn(toFolder.Get(), "move");
    if (int32_t status = CopyItemAt(fromFolder.Get(), from->name, toFolder.Get(), temporary);
        status != kFileOK)
        return status;
    if (int32_t status = PlaceCopy(toFolder.Get(), temporary, from->name, false); status != kFileOK)
        return status;
    // If this removal fails, both the new copy and the original remain, and the removal's failure
    // is answered.
    return RemoveItemAt(fromFolder.Get(), from->name);
}

// Renames within the item's own folder; newName must be a single component, not a path.
int32_t FileManagerRenameItem(const std::string& item, const std::string& newName) {
    if (!IsItemName(newName))
        return kFileBadName;
    std::optional<ItemPath> from = SplitItem(item);
    if (!from)
        return kFileParameterError;
    // Renaming to the same name succeeds without touching the disk.
    if (from->name == newName)
        return kFileOK;
    UniqueFd folder = OpenFolder(from->folder, false);
    if (!folder.Valid())
        return Failed();
    if (RenameNoReplace(folder.Get(), from->name, folder.Get(), newName) == 0)
        return kFileOK;
    return errno == EEXIST ? kFileDuplicateName : Failed();
}

int32_t FileManagerRemoveItem(const std::string& item) {
    std::optional<ItemPath> from = SplitItem(item);
    // A path that names no item is answered with access denied, not a parameter error as
    // elsewhere.
    if (!from || IsProtectedItem(item))
        return kFileAccessDenied;
    UniqueFd folder = OpenFolder(from->folder, false);
    if (!folder.Valid())
        return Failed();
    return RemoveItemAt(folder.Get(), from->name);
}

int32_t FileManagerTrashItem(const std::string& item) {
    // The same protection check as removal runs before anything is moved to the trash.
    if (IsProtectedItem(item))
        return kFileAccessDenied;
    return MoveToTrash(item);
}

// name may be nested, such as "a/b/c", and each part is created in turn under folder. Trailing
// slashes are dropped, but a lone "/" is kept and then fails as an empty part, as "a//b" does.
int32_t FileManagerCreateDirectory(const std::string& folder, const std::string& name) {
    std::string rest = name;
    while (rest.size() > 1 && rest.back() == '/')
        rest.pop_back();
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!IsItemName(part))
            return kFileBadName;
        parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    UniqueFd current = OpenFolder(folder, false);
    if (!current.Valid())
        return Failed();
    for (const std::string& part : parts) {
        // A part that already exists is accepted, so creating a path that exists in full answers
        // OK.
        if (mkdirat(current.Get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return Failed();
        // Each part is opened relative to the previous descriptor without following links. A
        // symbolic link or a non-folder with that name gives ELOOP or ENOTDIR and is reported as a
        // taken name.
        UniqueFd next(openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid())
            return errno == ENOTDIR || errno == ELOOP ? kFileDuplicateName : Failed();
        current = std::move(next);
    }
    return kFileOK;
}

int32_t FileManagerCreateAliasFile(const std::string& target, const std::string& aliasPath) {
    // The alias is a symbolic link whose text is stored as given; symlink does not check that the
    // target exists.
    if (symlink(target.c_str(), aliasPath.c_str()) == 0)
        return kFileOK;
    return errno == EEXIST ? kFileDuplicateName : Failed();
}

// When dest is a folder, the copy keeps the source's name. Otherwise dest names the new item, and
// its parent must be a folder, or an error result is set and kFolderCodeReported answered. With
// keepExtension, source "report.pdf" and dest "/x/copy" give "copy.pdf"; "copy.txt" stays as it
// is; a source such as ".profile" or "name." adds nothing.
int32_t CopyItemIntoFolder(const XFileSpec& source, const XFileSpec& dest, bool replace, bool keepExtension) {
    XFileSpec folder(dest);
    std::optional<std::string> newName;
    if (!FileSpecIsDirectory(dest)) {
        newName = FileSpecItemName(dest);
        FileSpecToParent(folder);
        if (!FileSpecIsDirectory(folder)) {
            SetErrorResult(kFileNotAFolder, "Destination directory must exist", kNativeEncoding);
            return kFolderCodeReported;
        }
        if (keepExtension && newName->find('.') == std::string::npos) {
            std::string sourceName = FileSpecItemName(source);
            size_t dot = sourceName.rfind('.');
            if (dot != std::string::npos && dot > 0 && dot + 1 < sourceName.size())
                *newName += sourceName.substr(dot);
        }
    }
    std::string sourcePath, folderPath;
    if (int32_t status = FileSpecToPOSIXPath(source, sourcePath); status != kFileOK)
        return status;
    if (int32_t status = FileSpecToPOSIXPath(folder, folderPath); status != kFileOK)
        return status;
    // The folder has already been split from the name, so destIsFolder is always true here and the
    // name travels as newName.
    return FileManagerCopyItem(sourcePath, folderPath, true, replace, newName ? &*newName : nullptr);
}

} // namespace vell
