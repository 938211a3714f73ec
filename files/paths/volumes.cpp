#include "files/paths/volumes.h"

#include "files/paths/path_utilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace vell {
namespace {

constexpr size_t kMaxVolumeNameBytes = 127;
// The places where extra file systems are mounted, with the number of folder levels a volume's mount
// point has below each (/mnt/<disk>, /media/<disk> or /media/<user>/<disk>, /run/media/<user>/<disk>).
struct MountRoot {
    const char* folder;
    int minLevels;
    int maxLevels;
};
constexpr MountRoot kMountRoots[] = {{"/mnt", 1, 1}, {"/media", 1, 2}, {"/run/media", 2, 2}};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::string RealPathOr(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

bool UsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxVolumeNameBytes &&
           name.find(':') == std::string::npos && IsValidUTF8(name);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void AddUnique(std::vector<Volume>& volumes, Volume volume) {
    for (const Volume& known : volumes)
        if (SameNameIgnoringCase(known.name, volume.name) || known.mountPath == volume.mountPath)
            return;
    volumes.push_back(std::move(volume));
}

std::vector<Volume> SortedByName(std::vector<Volume> group) {
    std::sort(group.begin(), group.end(), [](const Volume& a, const Volume& b) { return a.name < b.name; });
    return group;
}

std::vector<Volume> VolumesFolderVolumes() {
    std::vector<Volume> group;
    std::optional<std::string> folder = VolumesFolder();
    if (!folder)
        return group;
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder->c_str()));
    if (!dir)
        return group;
    while (const dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (!UsableName(name))
            continue;
        std::string path = (*folder == "/" ? "" : *folder) + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        group.push_back(Volume{name, path, RealPathOr(path), false});
    }
    return SortedByName(std::move(group));
}

// A mount point of /proc/self/mountinfo with its octal escapes ("\040" for a blank) decoded.
std::string DecodeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

struct MountEntry {
    std::string mountPoint; // decoded
    std::string fileSystem; // "ext4", "fuse.sshfs" ...; empty when the line does not say
};

// The mounts of /proc/self/mountinfo, in its order.
std::vector<MountEntry> ReadMountTable() {
    std::vector<MountEntry> entries;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        std::string fileSystem;
        // The optional fields end at a lone "-"; the file-system type follows it.
        if (const size_t separator = line.find(" - "); separator != std::string::npos)
            std::istringstream(line.substr(separator + 3)) >> fileSystem;
        entries.push_back(MountEntry{DecodeMountField(mountPoint), std::move(fileSystem)});
    }
    return entries;
}

std::vector<Volume> MountVolumes() {
    std::vector<Volume> group;
    for (const MountEntry& mount : ReadMountTable()) {
        const std::string& path = mount.mountPoint;
        bool below = std::any_of(std::begin(kMountRoots), std::end(kMountRoots), [&](const MountRoot& place) {
            if (path == place.folder || !PathIsInFolder(path, place.folder))
                return false;
            std::string_view rest = std::string_view(path).substr(std::strlen(place.folder));
            int levels = static_cast<int>(std::count(rest.begin(), rest.end(), '/'));
            return levels >= place.minLevels && levels <= place.maxLevels;
        });
        if (!below)
            continue;
        std::string name = PathBaseName(path.c_str());
        if (UsableName(name))
            group.push_back(Volume{name, path, RealPathOr(path), false});
    }
    return SortedByName(std::move(group));
}

} // namespace

std::optional<std::string> VolumesFolder() {
    const char* setting = std::getenv("VELLARION_VOLUMES_FOLDER");
    std::string folder = setting != nullptr && *setting != '\0' ? setting : kDefaultVolumesFolder;
    if (folder.empty() || folder[0] != '/')
        return std::nullopt;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::optional<std::vector<Volume>> MountedVolumes() {
    std::optional<std::string> bootName = GetBootVolumeName();
    if (!bootName)
        return std::nullopt;
    std::vector<Volume> volumes;
    volumes.push_back(Volume{*bootName, "/", "/", true});
    for (Volume& v : VolumesFolderVolumes())
        AddUnique(volumes, std::move(v));
    for (Volume& v : MountVolumes())
        AddUnique(volumes, std::move(v));
    return volumes;
}

std::optional<Volume> FindVolumeByName(std::string_view name) {
    std::optional<std::vector<Volume>> volumes = MountedVolumes();
    if (!volumes)
        return std::nullopt;
    for (Volume& v : *volumes)
        if (SameNameIgnoringCase(v.name, name))
            return std::move(v);
    return std::nullopt;
}

bool IsRemoteVolumeName(std::string_view name) {
    const char* setting = std::getenv("VELLARION_REMOTE_VOLUMES");
    if (setting == nullptr || name.empty())
        return false;
    std::string_view names(setting);
    while (!names.empty()) {
        const size_t end = names.find(':');
        if (SameNameIgnoringCase(names.substr(0, end), name))
            return true;
        names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
    }
    return false;
}

std::optional<std::string> MountFileSystemType(const std::string& path) {
    std::optional<std::string> type;
    size_t longest = 0;
    // A later mount on the same point hides the earlier one, so ties go to the later line.
    for (const MountEntry& mount : ReadMountTable()) {
        if (mount.fileSystem.empty() || !PathIsInFolder(path, mount.mountPoint) ||
            mount.mountPoint.size() < longest)
            continue;
        longest = mount.mountPoint.size();
        type = mount.fileSystem;
    }
    return type;
}

bool PathIsInFolder(std::string_view path, std::string_view folder) {
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    if (path.substr(0, folder.size()) != folder)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

const Volume* FindVolumeOfPath(const std::vector<Volume>& volumes, std::string_view path, bool real) {
    const Volume* best = nullptr;
    for (const Volume& v : volumes) {
        if (v.isBoot)
            continue;
        const std::string& mount = real ? v.realMountPath : v.mountPath;
        if (PathIsInFolder(path, mount) &&
            (best == nullptr || mount.size() > (real ? best->realMountPath.size() : best->mountPath.size())))
            best = &v;
    }
    return best;
}

std::optional<std::string> RealPathOfItemOrFolder(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (real)
        return std::string(real.get());
    std::string folder = PathDirName(path.c_str());
    std::string name = PathBaseName(path.c_str());
    std::unique_ptr<char, decltype(&std::free)> realFolder(realpath(folder.c_str(), nullptr), &std::free);
    if (!realFolder || name == "/" || name == "." || name == "..")
        return std::nullopt;
    std::string result = realFolder.get();
    return (result == "/" ? "" : result) + "/" + name;
}

} // namespace vell
