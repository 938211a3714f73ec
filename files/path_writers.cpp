/*
 * Turns file-location records into text (POSIX paths, reference lines with an optional kind
 * prefix, slash or backslash relative paths, Windows paths) and answers existence, folder and
 * local-volume questions through stat and statfs. Each writer maps the record's volume to a mount
 * path, with the boot volume as "/" and others found by FindVolumeByName, then appends the folders
 * and name, and ends with AdjustTrailingSeparator. Relative texts compare two name lists from a
 * common root and climb one ".." for each differing name of the base. NormalizeFileSpec
 * round-trips through FSRef, falling back to the parent folder when the item itself is missing.
 */
#include "files/path_writers.h"

#include "files/file_status.h"
#include "files/path_parsers.h"
#include "files/path_utilities.h"
#include "files/volumes.h"

#include <cerrno>
#include <optional>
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

// A boot-volume record is recognised by its flag, not by its volume name, so it needs no volume
// lookup.
bool IsBootRecord(const XFileSpec& spec) {
    return (spec.flags & XFileSpec::kOnBootVolume) != 0;
}

// The folders and the name, each folder followed by the separator.
std::string FoldersAndName(const XFileSpec& spec, char separator) {
    // Example: folders "a", "b" and name "c" with '/' give "a/b/c"; an empty name leaves "a/b/",
    // which the callers' AdjustTrailingSeparator trims or keeps.
    std::string text;
    for (uint32_t i = 0; i < spec.folders.Count(); ++i) {
        text += spec.folders.At(i);
        text += separator;
    }
    text += spec.name.str();
    return text;
}

// The mount path of the record's volume, or a status.
int32_t VolumeMountPath(const XFileSpec& spec, std::string& mountPath) {
    if (IsBootRecord(spec)) {
        mountPath = "/";
        return kFileOK;
    }
    if (spec.volume.empty())
        return kFileNoSuchVolume;
    // GetBootVolumeName must succeed before any lookup; its failure is reported as out of memory.
    if (!GetBootVolumeName())
        return kFileNoMemory;
    std::optional<Volume> volume = FindVolumeByName(spec.volume.str());
    if (!volume)
        return kFileNoSuchVolume;
    mountPath = volume->mountPath;
    return kFileOK;
}

// Empty parts are dropped: "/mnt/data/" gives "mnt" and "data", and "/" gives an empty list.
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
std::vector<std::string> FolderList(const XFileSpec& spec, bool withVolumes) {
    std::vector<std::string> list;
    // Boot-volume records start at the root with no prefix; other volumes start with their mount
    // path's names, or "Volumes" and the volume name when the volume is not found.
    if (withVolumes && !IsBootRecord(spec)) {
        std::optional<Volume> volume = FindVolumeByName(spec.volume.str());
        if (volume)
            list = SplitPath(volume->mountPath);
        else
            list = {"Volumes", spec.volume.str()};
    }
    for (uint32_t i = 0; i < spec.folders.Count(); ++i)
        list.push_back(spec.folders.At(i));
    if (!spec.name.empty())
        list.push_back(spec.name.str());
    return list;
}

// The base counts as a folder: each of its names past the shared prefix costs one "..". Example:
// target a/b/c and base a/x/y share one name, giving "../../b/c"; identical lists give an empty
// text.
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

int32_t FileSpecToPOSIXPath(const XFileSpec& spec, std::string& path) {
    path.clear();
    std::string mountPath;
    if (int32_t status = VolumeMountPath(spec, mountPath); status != kFileOK)
        return status;
    // An empty prefix for the root mount keeps the result from starting with "//".
    path = (mountPath == "/" ? "" : mountPath) + "/" + FoldersAndName(spec, '/');
    AdjustTrailingSeparator(path, '/');
    return kFileOK;
}

int32_t FileSpecPOSIXPathStatus(const XFileSpec& spec) {
    std::string mountPath;
    return VolumeMountPath(spec, mountPath);
}

// The existence status is answered, but the text is written either way: the optional kind plus
// "mac:", then "/volume/folders/name"; a UNC record leaves the volume out, so the text starts with
// "//".
int32_t FileSpecToReferenceText(const XFileSpec& spec, std::string& text, const char* kind) {
    int32_t status = FileSpecExists(spec);
    text.clear();
    if (kind != nullptr && *kind != '\0') {
        text += kind;
        text += "mac:";
    }
    text += '/';
    if ((spec.flags & XFileSpec::kUncLocation) == 0)
        text += spec.volume.str();
    text += '/';
    text += FoldersAndName(spec, '/');
    AdjustTrailingSeparator(text, '/');
    return status;
}

int32_t RelativeReferenceText(const XFileSpec& target, std::string& text, const char* kind,
                              const XFileSpec& base) {
    text.clear();
    // Target existence is checked first, then the base's; a base that exists but is not a folder
    // gives kFileFolderMissing, and the text is still built with that status.
    int32_t status = FileSpecExists(target);
    if (status == kFileOK) {
        status = FileSpecExists(base);
        if (status == kFileOK && !FileSpecIsDirectory(base))
            status = kFileFolderMissing;
    }
    if (!GetBootVolumeName())
        return kFileNoMemory;
    if (kind != nullptr && *kind != '\0') {
        text += kind;
        text += ':';
    }
    // An item on a network volume gets only its own name instead of a relative path; a nameless
    // one is refused with kFileNotFound.
    if (!IsLocalVolume(target)) {
        if (target.name.empty())
            return kFileNotFound;
        text += target.name.str();
        return status;
    }
    text += RelativeText(target, base, true, '/');
    AdjustTrailingSeparator(text, '/');
    return status;
}

int32_t RelativePOSIXPath(const XFileSpec& target, std::string& text, const XFileSpec& base) {
    text.clear();
    // Unlike RelativeReferenceText, the target need not exist here, only the base folder.
    if (!FileSpecIsDirectory(base))
        return kFileFolderMissing;
    if (!GetBootVolumeName())
        return kFileNoMemory;
    text = RelativeText(target, base, true, '/');
    AdjustTrailingSeparator(text, '/');
    return kFileOK;
}

int32_t RelativeWindowsPath(const XFileSpec& target, std::string& text, const XFileSpec& base) {
    text.clear();
    // Both records must share a volume, and the lists start at that volume's root (withVolumes
    // false), so no volume name appears in the text.
    if (!(target.volume == base.volume) || !FileSpecIsDirectory(base))
        return kFileFolderMissing;
    if (!GetBootVolumeName())
        return kFileNoMemory;
    text = RelativeText(target, base, false, '\\');
    AdjustTrailingSeparator(text, '\\');
    return kFileOK;
}

int32_t FileSpecToWindowsPath(const XFileSpec& spec, std::string& path) {
    // No volume lookup or existence check is made, so this always answers kFileOK.
    path = spec.volume.str() + "\\" + FoldersAndName(spec, '\\');
    AdjustTrailingSeparator(path, '\\');
    return kFileOK;
}

int32_t FileSpecToSystemWindowsPath(const XFileSpec& spec, std::string& path) {
    std::string utf8;
    FileSpecToWindowsPath(spec, utf8);
    int32_t status = kFileOK;
    // The answered status is the conversion's; a failed conversion leaves the path empty.
    std::optional<std::string> converted = UTF8ToSystemText(utf8, status);
    path = converted ? *converted : std::string();
    return status;
}

// One trailing separator is trimmed, except from a lone separator, and put back only when the path
// exists and is a folder; a missing path stays trimmed. Example: "/a/b/" becomes "/a/b", then
// "/a/b/" again if b is a folder.
void AdjustTrailingSeparator(std::string& text, char separator) {
    if (!text.empty() && text.back() == separator && text.size() > 1)
        text.pop_back();
    struct stat info;
    if (stat(text.c_str(), &info) != 0)
        return;
    // A path whose only separator is its first character, such as "/" or "/usr", gets no trailing
    // separator.
    if (text.rfind(separator) == 0)
        return;
    if (S_ISDIR(info.st_mode))
        text += separator;
}

int32_t FileSpecExists(const XFileSpec& spec) {
    // A record with no volume name is refused here even when it carries the boot-volume flag.
    if (spec.volume.empty())
        return kFileNoSuchVolume;
    std::string path;
    if (int32_t status = FileSpecToPOSIXPath(spec, path); status != kFileOK)
        return status;
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? kFileOK : ErrnoToOSErr(errno);
}

bool FileSpecIsDirectory(const XFileSpec& spec) {
    std::string path;
    if (spec.volume.empty() || FileSpecToPOSIXPath(spec, path) != kFileOK)
        return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tells a missing item in an existing folder (kFileNotFound) apart from one whose enclosing path
// is missing or not a folder (kFileFolderMissing); kFileOK when the item exists.
int32_t FileSpecCheckParent(const XFileSpec& spec) {
    std::string path;
    if (int32_t status = FileSpecToPOSIXPath(spec, path); status != kFileOK)
        return status;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return kFileOK;
    std::string folder = PathDirName(path.c_str());
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return kFileNotFound;
    return kFileFolderMissing;
}

// Any volume counts as local when its mount path or statfs fails; only an f_type found in the
// table counts as network.
bool IsLocalVolume(const XFileSpec& spec) {
    std::string mountPath;
    if (VolumeMountPath(spec, mountPath) != kFileOK)
        return true;
    struct statfs info;
    if (statfs(mountPath.c_str(), &info) != 0)
        return true;
    for (unsigned long type : kNetworkFileSystems)
        if (static_cast<unsigned long>(info.f_type) == type)
            return false;
    return true;
}

// An existing item is rebuilt from its FSRef. For a missing one, the parent is rebuilt and the
// item's name resolved against it, and spec takes that result even on kFileNotFound; any other
// failure leaves spec unchanged.
int32_t NormalizeFileSpec(XFileSpec& spec) {
    FSRef ref;
    int32_t status = FileSpecToFSRef(spec, ref);
    if (status == kFileOK) {
        XFileSpec normalized;
        status = FileSpecFromFSRef(normalized, ref);
        if (status == kFileOK)
            spec = normalized;
        return status;
    }
    if (status != kFileNotFound)
        return status;

    XFileSpec parent(spec);
    FileSpecToParent(parent);
    FSRef parentRef;
    if (int32_t parentStatus = FileSpecToFSRef(parent, parentRef); parentStatus != kFileOK)
        return parentStatus;
    XFileSpec normalizedParent;
    int32_t parentStatus = FileSpecFromFSRef(normalizedParent, parentRef);
    // A parent that cannot be rebuilt because it is not found means the item's folder is missing.
    if (parentStatus == kFileNotFound)
        return kFileFolderMissing;
    if (parentStatus != kFileOK)
        return parentStatus;
    XFileSpec resolved;
    status = ResolveRelativePOSIXPath(resolved, FileSpecItemName(spec).c_str(), normalizedParent);
    if (status == kFileOK || status == kFileNotFound)
        spec = resolved;
    return status;
}

int32_t FileSpecToFSRef(const XFileSpec& spec, FSRef& ref) {
    std::string path;
    if (int32_t status = FileSpecToPOSIXPath(spec, path); status != kFileOK)
        return status;
    return MakeFSRef(path, ref);
}

int32_t FileSpecToAlias(const XFileSpec& spec, AliasRecord& alias) {
    FSRef ref;
    if (int32_t status = FileSpecToFSRef(spec, ref); status != kFileOK)
        return status;
    // The alias keeps only the path held by the ref.
    alias.targetPath = ref.path;
    return kFileOK;
}

} // namespace vell
