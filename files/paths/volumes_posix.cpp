// The POSIX forms of the volumes: the boot volume, the volumes folder's sub-folders and the mounts of
// the mount table, and the real paths of items.
#include "files/paths/volumes.h"

#include "files/paths/path_utilities.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>

namespace vell::files {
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

void AddUnique(std::vector<Volume>& volumes, Volume volume) {
    for (const Volume& known : volumes)
        if (SameVolumeName(known.name, volume.name) || known.mountPath == volume.mountPath)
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

constexpr char kMountTablePath[] = "/proc/self/mountinfo";

// The mounts of a table in /proc/self/mountinfo's form, in its order.
std::vector<MountEntry> ReadMountTable(std::istream& mounts) {
    std::vector<MountEntry> entries;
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
    std::ifstream table(kMountTablePath);
    for (const MountEntry& mount : ReadMountTable(table)) {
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

std::optional<std::string> MountFileSystemType(const std::string& path) {
    std::ifstream table(kMountTablePath);
    return MountFileSystemType(path, table);
}

std::optional<std::string> MountFileSystemType(const std::string& path, std::istream& mountTable) {
    std::optional<std::string> type;
    size_t longest = 0;
    // A later mount on the same point hides the earlier one, so ties go to the later line. The root need
    // not be in the table (a chroot's is not): a path below no mount has no type.
    for (const MountEntry& mount : ReadMountTable(mountTable)) {
        if (mount.fileSystem.empty() || !PathIsInFolder(path, mount.mountPoint) ||
            mount.mountPoint.size() < longest)
            continue;
        longest = mount.mountPoint.size();
        type = mount.fileSystem;
    }
    return type;
}

bool HoldsAMountPoint(const std::string& realFolder) {
    std::ifstream table(kMountTablePath);
    if (!table)
        return true;
    const std::vector<MountEntry> mounts = ReadMountTable(table);
    return std::any_of(mounts.begin(), mounts.end(),
                       [&](const MountEntry& mount) { return PathIsInFolder(mount.mountPoint, realFolder); });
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

} // namespace vell::files
