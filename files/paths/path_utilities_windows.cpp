// The Windows forms of the boot volume's name, the home folder and the mapping of errno values to the
// system's statuses.
#include "files/paths/path_utilities.h"

#include "base/file_errors.h"
#include "platform/windows/file_system.h"

namespace vell::files {

// The drive of the Windows folder ("C:").
std::optional<std::string> GetBootVolumeName() {
    std::optional<std::string> folder = windows::WindowsFolderPath();
    if (!folder || folder->size() < 2)
        return std::nullopt;
    return folder->substr(0, 2);
}

// The user's profile folder.
std::optional<std::string> GetHomeFolderPath() {
    return windows::ProfileFolderPath();
}

// The C library's errno values of the file calls, as the POSIX form maps the ones they share; the others
// by their file-manager codes.
int32_t ErrnoToOSErr(int error) {
    return SharedErrnoToOSErr(error).value_or(FileErrorFromErrno(error));
}

} // namespace vell::files
