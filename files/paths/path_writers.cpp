/*
 * Turns file-location records back into text: absolute POSIX paths through the volume's mount
 * path, Windows paths, reference texts, and relative paths found by comparing two records' name
 * lists. The writers share FoldersAndName for the folders-then-name body, and most pass their
 * result to AdjustTrailingSeparator, which checks the file system to decide the final separator.
 * VolumeMountPath alone decides whether a record's volume can be reached. FileSpecToPOSIXPath and
 * FileSpecPOSIXPathStatus both go through it, so they answer alike.
 */
#include "files/paths/path_writers.h"

#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"
#include "files/paths/volumes.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace vell::files {
namespace {

bool IsBootRecord(const XFileSpec& location) {
    // The flag, not the volume's name, decides whether a record lives under "/".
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

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty pieces from leading, trailing or doubled slashes are dropped: "/mnt//disk/" gives
    // {"mnt", "disk"}.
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
    // A record off the boot volume is prefixed by its mount path, so both lists compared in
    // RelativeFolderText start at "/". An unmounted volume falls back to "Volumes/<name>" so its
    // records still compare.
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

} // namespace

std::string RelativeFolderText(const XFileSpec& target, const XFileSpec& base, bool withVolumes,
                               char separator) {
    std::vector<std::string> to = FolderList(target, withVolumes);
    std::vector<std::string> from = FolderList(base, withVolumes);
    size_t shared = 0;
    // This counts the leading names that both lists share. For a target {a, pics, b.jpg} and a
    // base {a, docs}, shared is 1, and the text becomes "../pics/b.jpg".
    while (shared < to.size() && shared < from.size() && to[shared] == from[shared])
        ++shared;
    std::string text;
    // One ".." per base name past the shared prefix, the base's own name included, since the base
    // is a folder.
    for (size_t i = shared; i < from.size(); ++i) {
        text += "..";
        text += separator;
    }
    for (size_t i = shared; i < to.size(); ++i) {
        // The separator goes only between target names, so equal records give an empty text.
        if (i > shared)
            text += separator;
        text += to[i];
    }
    return text;
}

Status VolumeMountPath(const XFileSpec& location, std::string& mountPath) {
    if (IsBootRecord(location)) {
        mountPath = "/";
        return err::kNoError;
    }
    if (location.volume.empty())
        return err::kNoSuchVolume;
    // This is checked before the lookup, so an unusable boot-volume setting answers kMemoryFull
    // even for a mounted volume.
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    std::optional<Volume> volume = FindVolumeByName(location.volume.str());
    if (!volume)
        return err::kNoSuchVolume;
    mountPath = volume->mountPath;
    return err::kNoError;
}

Status FileSpecToPOSIXPath(const XFileSpec& location, std::string& path) {
    // Cleared first, so every failing status leaves the path empty.
    path.clear();
    std::string mountPath;
    if (Status status = VolumeMountPath(location, mountPath); !status.ok())
        return status;
    // A root mount path is dropped before the "/" so that a boot record gives "/a/b", not "//a/b".
    path = (mountPath == "/" ? "" : mountPath) + "/" + FoldersAndName(location, '/');
    AdjustTrailingSeparator(path, '/');
    return err::kNoError;
}

Status FileSpecPOSIXPathStatus(const XFileSpec& location) {
    std::string mountPath;
    return VolumeMountPath(location, mountPath);
}

Status FileSpecToReferenceText(const XFileSpec& location, std::string& text, const char* kind) {
    // Existence is only reported: the text is built whatever this answers.
    Status status = FileSpecExists(location);
    text.clear();
    if (kind != nullptr && *kind != '\0') {
        text += kind;
        text += kReferenceKindSuffix;
        text += ':';
    }
    text += '/';
    // A UNC location leaves the volume segment empty, giving "//" before the folders.
    if ((location.flags & XFileSpec::kUncLocation) == 0)
        text += location.volume.str();
    text += '/';
    text += FoldersAndName(location, '/');
    AdjustTrailingSeparator(text, '/');
    return status;
}

Status RelativePOSIXPath(const XFileSpec& target, std::string& text, const XFileSpec& base) {
    text.clear();
    if (!FileSpecIsDirectory(base))
        return err::kFolderNotFound;
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    text = RelativeFolderText(target, base, true, '/');
    AdjustTrailingSeparator(text, '/');
    return err::kNoError;
}

Status RelativeWindowsPath(const XFileSpec& target, std::string& text, const XFileSpec& base) {
    text.clear();
    // The volumes are compared first; when they differ, the short-circuit skips the folder check's
    // file-system access.
    if (!(target.volume == base.volume) || !FileSpecIsDirectory(base))
        return err::kFolderNotFound;
    if (!GetBootVolumeName())
        return err::kMemoryFull;
    // Without volumes, both lists start at the shared volume's own root, since the volumes are
    // known to be equal.
    text = RelativeFolderText(target, base, false, '\\');
    AdjustTrailingSeparator(text, '\\');
    return err::kNoError;
}

Status FileSpecToWindowsPath(const XFileSpec& location, std::string& path) {
    // There is no mount lookup or status here; the volume text is used directly as the drive or
    // UNC prefix.
    path = location.volume.str() + "\\" + FoldersAndName(location, '\\');
    AdjustTrailingSeparator(path, '\\');
    return err::kNoError;
}

Status FileSpecToSystemWindowsPath(const XFileSpec& location, std::string& path) {
    std::string utf8;
    (void)FileSpecToWindowsPath(location, utf8); // it always writes the path
    int32_t status = err::kNoError;
    std::optional<std::string> converted = UTF8ToSystemText(utf8, status);
    // A failed conversion leaves the path empty and passes on the conversion's status.
    path = converted ? *converted : std::string();
    return status;
}

Status FileSpecToAlias(const XFileSpec& location, AliasRecord& alias) {
    FSRef ref;
    if (Status status = FileSpecToFSRef(location, ref); !status.ok())
        return status;
    // Only the resolved path of the reference is carried into the alias record.
    alias.targetPath = ref.path;
    return err::kNoError;
}

} // namespace vell::files
