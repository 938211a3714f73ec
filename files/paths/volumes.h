// The mounted volumes as the system sees them: the boot volume "/" under its configured name, every
// sub-folder of the volumes folder (each named after its folder), and the file systems mounted where
// disks are mounted: /mnt/<disk>, /media/<disk>, /media/<user>/<disk> and /run/media/<user>/<disk>
// (each named after its mount folder). A path's volume is the one whose
// mount path is the longest prefix of the path.
//
// Settings (environment variables):
//   VELLARION_VOLUMES_FOLDER  the folder whose sub-folders count as volumes; "/Volumes" when unset or
//                             empty. Only an absolute path is used.
//   VELLARION_BOOT_VOLUME_NAME (see files/path_utilities.h).
//   VELLARION_REMOTE_VOLUMES  names of volumes, separated by ":", that count as network volumes
//                             whatever their file system.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::files {

inline constexpr const char* kDefaultVolumesFolder = "/Volumes";

struct Volume {
    std::string name;          // at most 127 bytes of UTF-8
    std::string mountPath;     // absolute, without a trailing "/" ("/" for the boot volume)
    std::string realMountPath; // the mount path with its links resolved (the mount path when it cannot be)
    bool isBoot = false;
};

// The volumes folder's path without a trailing "/"; none when the setting is not an absolute path.
std::optional<std::string> VolumesFolder();

// The mounted volumes: the boot volume first, then the volumes folder's sub-folders, then the other
// mounts, each group in bytewise order of names; a name (compared ignoring case) appears once, the
// first one found wins. None when the boot volume's name cannot be had.
std::optional<std::vector<Volume>> MountedVolumes();

// True when the two volume names are the same ignoring ASCII case.
bool SameVolumeName(std::string_view a, std::string_view b);

// The volume of that name, ignoring ASCII case; none when no such volume is mounted.
std::optional<Volume> FindVolumeByName(std::string_view name);

// True when the name (ignoring ASCII case) is one of the setting's network volumes.
bool IsRemoteVolumeName(std::string_view name);

// The file-system type of the mount that holds the absolute path, as /proc/self/mountinfo names it
// ("ext4", "nfs4", "fuse.sshfs" ...); none when no mount holds it (in a chroot even "/" may be in no
// mount of the table). A file system of no known type counts as local.
std::optional<std::string> MountFileSystemType(const std::string& path);
// The same from a mount table in /proc/self/mountinfo's form.
std::optional<std::string> MountFileSystemType(const std::string& path, std::istream& mountTable);

// True when the path is the mount path or lies below it (whole components compared).
bool PathIsInFolder(std::string_view path, std::string_view folder);

// The volume other than the boot volume whose mount path (or, with real, whose real mount path) is the
// longest prefix of the absolute path; null when there is none (the path is on the boot volume).
const Volume* FindVolumeOfPath(const std::vector<Volume>& volumes, std::string_view path, bool real);

// True when a file system (a bind mount too) is mounted on the folder (a real path) or anywhere below
// it, by the mount table; also when the table cannot be read. POSIX only.
bool HoldsAMountPoint(const std::string& realFolder);

// The real path of an item, or when it is missing, its folder's real path followed by its name; none
// when neither can be resolved.
std::optional<std::string> RealPathOfItemOrFolder(const std::string& path);

} // namespace vell::files
