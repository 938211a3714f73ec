#include "files/paths/path_writers.h"

#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "files/paths/volumes.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace vell {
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
constexpr std::string_view kNetworkFuseFileSystems[] = {"fuse.sshfs"};

bool IsBootRecord(const XFileSpec& location) {
    return (location.flags & XFileSpec::kOnBootVolume) != 0;
}

// The folders and the name, each folder followed by the separator.
std::string FoldersAndName(const XFileSpec& location, char separator) {
    std::string text;
    for (uint32_t i = 0; i < location.folders.Count(); ++i) {
        text += location.folders.At(i);
        text += separator;
    }
    text += location.name.str();
    return text;
}

// The mount path of the record's volume, or a status.
Status VolumeMountPath(const XFileSpec& location, std::string& mountPath) {
    if (IsBootRecord(location)) {
        mountPath = "/";
        return err::kNoError;
    }
    if (location.volume.empty())
        return err::kNoSuchVolume;
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    std::optional<Volume> volume = FindVolumeByName(location.volume.str());
    if (!volume)
        return err::kNoSuchVolume;
    mountPath = volume->mountPath;
    return err::kNoError;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The record as a plain list of names from the boot volume's root (withVolumes) or its own volume's
// root: the folders, then the name when it is not empty.
std::vector<std::string> FolderList(const XFileSpec& location, bool withVolumes) {
    std::vector<std::string> list;
    if (withVolumes && !IsBootRecord(location)) {
        std::optional<Volume> volume = FindVolumeByName(location.volume.str());
        if (volume)
            list = SplitPath(volume->mountPath);
        else
            list = {"Volumes", location.volume.str()};
    }
    for (uint32_t i = 0; i < location.folders.Count(); ++i)
        list.push_back(location.folders.At(i));
    if (!location.name.empty())
        list.push_back(location.name.str());
    return list;
}

std::string RelativeText(const XFileSpec& target, const XFileSpec& base, bool withVolumes, char separator) {
    std::vector<std::string> to = FolderList(target, withVolumes);
    std::vector<std::string> from = FolderList(base, withVolumes);
    size_t shared = 0;
    while (shared < to.size() && shared < from.size() && to[shared] == from[shared])
        ++shared;
    std::string text;
    for (size_t i = shared; i < from.size(); ++i) {
        text += "..";
        text += separator;
    }
    for (size_t i = shared; i < to.size(); ++i) {
        if (i > shared)
            text += separator;
        text += to[i];
    }
    return text;
}

} // namespace

Status FileSpecToPOSIXPath(const XFileSpec& location, std::string& path) {
    path.clear();
    std::string mountPath;
    if (Status status = VolumeMountPath(location, mountPath); status != err::kNoError)
        return status;
    path = (mountPath == "/" ? "" : mountPath) + "/" + FoldersAndName(location, '/');
    AdjustTrailingSeparator(path, '/');
    return err::kNoError;
}

Status FileSpecPOSIXPathStatus(const XFileSpec& location) {
    std::string mountPath;
    return VolumeMountPath(location, mountPath);
}

Status FileSpecToReferenceText(const XFileSpec& location, std::string& text, const char* kind) {
    Status status = FileSpecExists(location);
    text.clear();
    if (kind != nullptr && *kind != '\0') {
        text += kind;
        text += "mac:";
    }
    text += '/';
    if ((location.flags & XFileSpec::kUncLocation) == 0)
        text += location.volume.str();
    text += '/';
    text += FoldersAndName(location, '/');
    AdjustTrailingSeparator(text, '/');
    return status;
}

Status RelativeReferenceText(const XFileSpec& target, std::string& text, const char* kind,
                             const XFileSpec& base) {
    text.clear();
    Status status = FileSpecExists(target);
    if (status == err::kNoError) {
        status = FileSpecExists(base);
        if (status == err::kNoError && !FileSpecIsDirectory(base))
            status = err::kFolderNotFound;
    }
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    if (kind != nullptr && *kind != '\0') {
        text += kind;
        text += ':';
    }
    if (!IsLocalVolume(target)) {
        if (target.name.empty())
            return err::kFileNotFound;
        text += target.name.str();
        return status;
    }
    text += RelativeText(target, base, true, '/');
    AdjustTrailingSeparator(text, '/');
    return status;
}

Status RelativePOSIXPath(const XFileSpec& target, std::string& text, const XFileSpec& base) {
    text.clear();
    if (!FileSpecIsDirectory(base))
        return err::kFolderNotFound;
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    text = RelativeText(target, base, true, '/');
    AdjustTrailingSeparator(text, '/');
    return err::kNoError;
}

Status RelativeWindowsPath(const XFileSpec& target, std::string& text, const XFileSpec& base) {
    text.clear();
    if (!(target.volume == base.volume) || !FileSpecIsDirectory(base))
        return err::kFolderNotFound;
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    text = RelativeText(target, base, false, '\\');
    AdjustTrailingSeparator(text, '\\');
    return err::kNoError;
}

Status FileSpecToWindowsPath(const XFileSpec& location, std::string& path) {
    path = location.volume.str() + "\\" + FoldersAndName(location, '\\');
    AdjustTrailingSeparator(path, '\\');
    return err::kNoError;
}

Status FileSpecToSystemWindowsPath(const XFileSpec& location, std::string& path) {
    std::string utf8;
    (void)FileSpecToWindowsPath(location, utf8); // it always writes the path
    int32_t status = err::kNoError;
    std::optional<std::string> converted = UTF8ToSystemText(utf8, status);
    path = converted ? *converted : std::string();
    return status;
}

void AdjustTrailingSeparator(std::string& text, char separator) {
    if (!text.empty() && text.back() == separator && text.size() > 1)
        text.pop_back();
    struct stat info;
    if (stat(text.c_str(), &info) != 0)
        return;
    if (text.rfind(separator) == 0)
        return;
    if (S_ISDIR(info.st_mode))
        text += separator;
}

Status FileSpecExists(const XFileSpec& location) {
    if (location.volume.empty())
        return err::kNoSuchVolume;
    std::string path;
    if (Status status = FileSpecToPOSIXPath(location, path); status != err::kNoError)
        return status;
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? err::kNoError : ErrnoToOSErr(errno);
}

bool FileSpecIsDirectory(const XFileSpec& location) {
    std::string path;
    if (location.volume.empty() || FileSpecToPOSIXPath(location, path) != err::kNoError)
        return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status FileSpecCheckParent(const XFileSpec& location) {
    std::string path;
    if (Status status = FileSpecToPOSIXPath(location, path); status != err::kNoError)
        return status;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return err::kNoError;
    std::string folder = PathDirName(path.c_str());
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return err::kFileNotFound;
    return err::kFolderNotFound;
}

bool IsLocalVolume(const XFileSpec& location) {
    std::string mountPath;
    if (VolumeMountPath(location, mountPath) != err::kNoError)
        return true;
    if (!IsBootRecord(location) && IsRemoteVolumeName(location.volume.str()))
        return false;
    // The file system that holds the item itself (or its folder): a network mount may lie anywhere
    // below the volume's own mount path.
    std::string path;
    std::optional<std::string> held;
    if (FileSpecToPOSIXPath(location, path) == err::kNoError)
        held = RealPathOfItemOrFolder(path);
    const std::string& examined = held ? *held : mountPath;
    struct statfs info;
    if (statfs(examined.c_str(), &info) != 0 && statfs(PathDirName(examined.c_str()).c_str(), &info) != 0)
        return true;
    const auto type = static_cast<unsigned long>(info.f_type);
    for (unsigned long network : kNetworkFileSystems)
        if (type == network)
            return false;
    if (type == kFuseFileSystem) {
        std::optional<std::string> fuseType = MountFileSystemType(examined);
        return !(fuseType && std::find(std::begin(kNetworkFuseFileSystems), std::end(kNetworkFuseFileSystems),
                                       *fuseType) != std::end(kNetworkFuseFileSystems));
    }
    return true;
}

Status NormalizeFileSpec(XFileSpec& location) {
    FSRef ref;
    Status status = FileSpecToFSRef(location, ref);
    if (status == err::kNoError) {
        XFileSpec normalized;
        status = FileSpecFromFSRef(normalized, ref);
        if (status == err::kNoError)
            location = normalized;
        return status;
    }
    if (status != err::kFileNotFound)
        return status;

    XFileSpec parent(location);
    FileSpecToParent(parent);
    FSRef parentRef;
    if (Status parentStatus = FileSpecToFSRef(parent, parentRef); parentStatus != err::kNoError)
        return parentStatus;
    XFileSpec normalizedParent;
    Status parentStatus = FileSpecFromFSRef(normalizedParent, parentRef);
    if (parentStatus == err::kFileNotFound)
        return err::kFolderNotFound;
    if (parentStatus != err::kNoError)
        return parentStatus;
    XFileSpec resolved;
    status = ResolveRelativePOSIXPath(resolved, FileSpecItemName(location).c_str(), normalizedParent);
    if (status == err::kNoError || status == err::kFileNotFound)
        location = resolved;
    return status;
}

Status FileSpecToFSRef(const XFileSpec& location, FSRef& ref) {
    std::string path;
    if (Status status = FileSpecToPOSIXPath(location, path); status != err::kNoError)
        return status;
    return MakeFSRef(path, ref);
}

Status FileSpecToAlias(const XFileSpec& location, AliasRecord& alias) {
    FSRef ref;
    if (Status status = FileSpecToFSRef(location, ref); status != err::kNoError)
        return status;
    alias.targetPath = ref.path;
    return err::kNoError;
}

} // namespace vell
