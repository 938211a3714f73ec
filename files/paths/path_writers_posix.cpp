// The POSIX forms of the checks that touch the file system (existence, folders, the parent folder, local
// volumes) and of the normalisation and references that resolve links.
#include "files/paths/path_writers.h"

#include "base/error_codes.h"
#include "files/paths/fs_ref.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "files/paths/volumes.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace vell::files {
namespace {

// File-system types of network file systems (statfs f_type).
constexpr unsigned long kNetworkFileSystems[] = {
    0x6969,     // NFS
    0x517B,     // SMB
    0xFE534D42, // SMB2
    0xFF534D42, // CIFS
    0x73757245, // Coda
    0x5346414F, // AFS
    0x01021997, // 9P
    0x00C36400, // Ceph
    0x47504653, // GPFS
};
// FUSE file systems are told apart by their type in the mount table.
constexpr unsigned long kFuseFileSystem = 0x65735546;
// These FUSE subtypes from the mount table count as network file systems; each name must match
// whole.
constexpr std::string_view kNetworkFuseFileSystems[] = {"fuse.sshfs"};

} // namespace

const char* const kReferenceKindSuffix = "mac";

Status FileSpecToNativePath(const XFileSpec& location, std::string& path) {
    return FileSpecToPOSIXPath(location, path);
}

Status FileSpecFromNativePath(XFileSpec& out, const char* path) {
    return FileSpecFromPOSIXPath(out, path);
}

Status RelativeReferenceText(const XFileSpec& target, std::string& text, const char* kind,
                             const XFileSpec& base) {
    text.clear();
    // The base is checked only when the target exists, so the first failing status is kept. An
    // existing base that is no folder answers kFolderNotFound.
    Status status = FileSpecExists(target);
    if (status.ok()) {
        status = FileSpecExists(base);
        if (status.ok() && !FileSpecIsDirectory(base))
            status = err::kFolderNotFound;
    }
    // This runs after the existence checks and returns at once, so a boot-volume failure overrides
    // any existence status.
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    if (kind != nullptr && *kind != '\0') {
        text += kind;
        text += ':';
    }
    // An item on a non-local volume is written as its name alone. A record without a name then
    // answers kFileNotFound, with the kind prefix already in the text.
    if (!IsLocalVolume(target)) {
        if (target.name.empty())
            return err::kFileNotFound;
        text += target.name.str();
        return status;
    }
    text += RelativeFolderText(target, base, true, '/');
    AdjustTrailingSeparator(text, '/');
    return status;
}

void AdjustTrailingSeparator(std::string& text, char separator) {
    // One trailing separator is stripped unless it is the whole text, so "/" stays "/".
    if (!text.empty() && text.back() == separator && text.size() > 1)
        text.pop_back();
    struct stat info;
    // An item that cannot be stat'd, such as a missing one, is left without a trailing separator.
    if (stat(text.c_str(), &info) != 0)
        return;
    // When the only separator is the first character, the item lies directly below the root and
    // gets none: "/home" stays as it is, while a folder "/home/a" becomes "/home/a/". The root "/"
    // also stops here.
    if (text.rfind(separator) == 0)
        return;
    if (S_ISDIR(info.st_mode))
        text += separator;
}

Status FileSpecExists(const XFileSpec& location) {
    // Answered without building a path or touching the file system.
    if (location.volume.empty())
        return err::kNoSuchVolume;
    std::string path;
    if (Status status = FileSpecToPOSIXPath(location, path); !status.ok())
        return status;
    struct stat info;
    // The stat failure goes through ErrnoToOSErr, so for example ENOENT answers kFileNotFound.
    return stat(path.c_str(), &info) == 0 ? err::kNoError : ErrnoToOSErr(errno);
}

bool FileSpecIsDirectory(const XFileSpec& location) {
    std::string path;
    // Any failure to write the path counts as not a folder.
    if (location.volume.empty() || !FileSpecToPOSIXPath(location, path).ok())
        return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status FileSpecCheckParent(const XFileSpec& location) {
    std::string path;
    if (Status status = FileSpecToPOSIXPath(location, path); !status.ok())
        return status;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return err::kNoError;
    // The item is missing; an existing folder above it means only the item is absent.
    std::string folder = PathDirName(path.c_str());
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return err::kFileNotFound;
    return err::kFolderNotFound;
}

bool IsLocalVolume(const XFileSpec& location) {
    std::string mountPath;
    // A volume that cannot be reached counts as local, as the header promises.
    if (!VolumeMountPath(location, mountPath).ok())
        return true;
    auto onRemoteVolume = [](const XFileSpec& item) {
        return (item.flags & XFileSpec::kOnBootVolume) == 0 && IsRemoteVolumeName(item.volume.str());
    };
    if (onRemoteVolume(location))
        return false;
    // The file system that holds the item itself (or its folder): a network mount may lie anywhere
    // below the volume's own mount path. A symbolic link (of the item or of a folder on its path) is
    // judged by what it leads to, its volume's name included.
    std::string path;
    std::optional<std::string> held;
    if (FileSpecToPOSIXPath(location, path).ok())
        held = RealPathOfItemOrFolder(path);
    // The real path is parsed back into a record, so a link that leads onto a remote-named volume
    // is judged by that volume.
    if (XFileSpec resolved;
        held && FileSpecFromPOSIXPath(resolved, held->c_str()).ok() && onRemoteVolume(resolved))
        return false;
    const std::string& examined = held ? *held : mountPath;
    struct statfs info;
    // If both the path and its dirname fail statfs, the volume counts as local.
    if (statfs(examined.c_str(), &info) != 0 && statfs(PathDirName(examined.c_str()).c_str(), &info) != 0)
        return true;
    const auto type = static_cast<unsigned long>(info.f_type);
    for (unsigned long network : kNetworkFileSystems)
        if (type == network)
            return false;
    // Plain FUSE counts as local unless the mount table names a listed network subtype; an unknown
    // subtype also counts as local.
    if (type == kFuseFileSystem) {
        std::optional<std::string> fuseType = MountFileSystemType(examined);
        return !(fuseType && std::find(std::begin(kNetworkFuseFileSystems), std::end(kNetworkFuseFileSystems),
                                       *fuseType) != std::end(kNetworkFuseFileSystems));
    }
    return true;
}

Status NormalizeFileSpec(XFileSpec& location) {
    FSRef ref;
    // For an existing item, a round trip through an FSRef gives its spelling on disk. The record
    // is replaced only when both steps succeed.
    Status status = FileSpecToFSRef(location, ref);
    if (status.ok()) {
        XFileSpec normalized;
        status = FileSpecFromFSRef(normalized, ref);
        if (status.ok())
            location = normalized;
        return status;
    }
    // Only a missing item falls back to normalising its folder; any other failure leaves the
    // record unchanged.
    if (status.code() != err::kFileNotFound)
        return status;

    XFileSpec parent(location);
    FileSpecToParent(parent);
    FSRef parentRef;
    if (Status parentStatus = FileSpecToFSRef(parent, parentRef); !parentStatus.ok())
        return parentStatus;
    XFileSpec normalizedParent;
    Status parentStatus = FileSpecFromFSRef(normalizedParent, parentRef);
    // A folder that goes missing between the two steps is reported as kFolderNotFound.
    if (parentStatus.code() == err::kFileNotFound)
        return err::kFolderNotFound;
    if (!parentStatus.ok())
        return parentStatus;
    XFileSpec resolved;
    // The item's name is joined to the normalised folder. The record is also replaced on
    // kFileNotFound, because a missing item is expected on this path.
    status = ResolveRelativePOSIXPath(resolved, FileSpecItemName(location).c_str(), normalizedParent);
    if (status.ok() || status.code() == err::kFileNotFound)
        location = resolved;
    return status;
}

Status FileSpecToFSRef(const XFileSpec& location, FSRef& ref) {
    std::string path;
    if (Status status = FileSpecToPOSIXPath(location, path); !status.ok())
        return status;
    // The reference is made from the written POSIX path, so it inherits that path's volume status.
    return MakeFSRef(path, ref);
}

} // namespace vell::files
