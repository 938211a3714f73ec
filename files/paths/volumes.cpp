/*
 * Compares volume names ignoring ASCII case, finds a mounted volume by name, reads the
 * network-volume setting, and picks the volume that holds a path. FindVolumeByName searches the
 * list MountedVolumes builds, while FindVolumeOfPath searches a list the caller passes in. Every
 * prefix test goes through PathIsInFolder, so only whole path components ever match.
 */
#include "files/paths/volumes.h"

#include "base/environment.h"
#include <algorithm>
#include <cstdlib>

namespace vell::files {

bool SameVolumeName(std::string_view a, std::string_view b) {
    // Only A to Z are folded, so other bytes must match exactly; std::equal over both ranges also
    // fails when the lengths differ.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<Volume> FindVolumeByName(std::string_view name) {
    std::optional<std::vector<Volume>> volumes = MountedVolumes();
    if (!volumes)
        return std::nullopt;
    for (Volume& v : *volumes)
        if (SameVolumeName(v.name, name))
            return std::move(v);
    return std::nullopt;
}

bool IsRemoteVolumeName(std::string_view name) {
    const std::optional<std::string> setting = GetEnv("VELLARION_REMOTE_VOLUMES");
    if (!setting || name.empty())
        return false;
    std::string_view names(*setting);
    // Example: with the setting "NAS:Backup" and the name "backup", "NAS" fails; the rest,
    // "Backup", has no ":", so substr(0, npos) takes it whole and it matches.
    while (!names.empty()) {
        const size_t end = names.find(':');
        if (SameVolumeName(names.substr(0, end), name))
            return true;
        names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
    }
    return false;
}

bool PathIsInFolder(std::string_view path, std::string_view folder) {
    // The root needs its own case: the general test would require a "/" right after the one-byte
    // prefix.
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    if (path.substr(0, folder.size()) != folder)
        return false;
    // "/v/ab" is not in "/v/a": the prefix matches, but the byte after it is 'b', not '/'.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

const Volume* FindVolumeOfPath(const std::vector<Volume>& volumes, std::string_view path, bool real) {
    const Volume* best = nullptr;
    for (const Volume& v : volumes) {
        if (v.isBoot)
            continue;
        const std::string& mount = real ? v.realMountPath : v.mountPath;
        // Only a strictly longer mount replaces the best one, so of two equal mount paths the
        // first in the list wins; the boot volume is skipped, so a path only on it gives null.
        if (PathIsInFolder(path, mount) &&
            (best == nullptr || mount.size() > (real ? best->realMountPath.size() : best->mountPath.size())))
            best = &v;
    }
    return best;
}

} // namespace vell::files
