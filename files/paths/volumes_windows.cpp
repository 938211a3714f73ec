// The Windows forms of the volumes: the drives, each named by its letter and colon ("C:"), the drive of
// the Windows folder first. There is no volumes folder and no mount table.
#include "files/paths/path_utilities.h"
#include "files/paths/volumes.h"
#include "platform/windows/file_system.h"

#include <windows.h>

#include <vector>

namespace vell::files {
namespace {

// The drive roots the system gives ("C:\", "D:\"), as their names ("C:", "D:").
std::vector<std::string> DriveNames() {
    std::vector<wchar_t> buffer(GetLogicalDriveStringsW(0, nullptr) + 1);
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    std::vector<std::string> names;
    if (length == 0 || length >= buffer.size())
        return names;
    for (const wchar_t* root = buffer.data(); *root != L'\0'; root += wcslen(root) + 1) {
        Result<std::string> name = windows::Utf8FromWide(root);
        if (name && name->size() >= 2 && (*name)[1] == ':')
            names.push_back(name->substr(0, 2));
    }
    return names;
}

} // namespace

std::optional<std::string> VolumesFolder() {
    return std::nullopt;
}

std::optional<std::vector<Volume>> MountedVolumes() {
    std::optional<std::string> bootName = GetBootVolumeName();
    if (!bootName)
        return std::nullopt;
    std::vector<Volume> volumes{Volume{*bootName, *bootName, *bootName, true}};
    for (const std::string& name : DriveNames())
        if (!SameVolumeName(name, *bootName))
            volumes.push_back(Volume{name, name, name, false});
    return volumes;
}

std::optional<std::string> MountFileSystemType(const std::string&) {
    return std::nullopt;
}

// The absolute form of the path ("." and ".." resolved); none when the system cannot give it.
std::optional<std::string> RealPathOfItemOrFolder(const std::string& path) {
    Result<std::wstring> wide = windows::WidePathAnyLength(path);
    if (!wide)
        return std::nullopt;
    const DWORD size = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return std::nullopt;
    full.resize(length);
    Result<std::string> utf8 = windows::Utf8FromWide(full);
    return utf8 ? std::optional<std::string>(*utf8) : std::nullopt;
}

} // namespace vell::files
