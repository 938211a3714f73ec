#include "base/temporary_items.h"

#include "base/file_errors.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

// Makes the folder (mode 0700) when missing, and keeps it at that mode; refuses a link, a non-folder or
// another user's folder.
Status EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return Status(FileErrorFromErrno(errno), "Could not make the temporary-items folder.");
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return Status(FileErrorFromErrno(errno));
    if (!S_ISDIR(info.st_mode))
        return Status(err::kNotAFolder, "The temporary-items folder is not a folder: " + path);
    if (info.st_uid != geteuid())
        return Status(err::kPermissionError, "The temporary-items folder belongs to another user: " + path);
    if ((info.st_mode & 07777) != S_IRWXU && chmod(path.c_str(), S_IRWXU) != 0)
        return Status(FileErrorFromErrno(errno));
    return Status::Ok();
}

// The user's own folder in the temporary folder: $TMPDIR/vellarion-<uid>.
std::string OwnFolder() {
    const char* setting = std::getenv("TMPDIR");
    std::string base = setting != nullptr && setting[0] == '/' ? setting : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return (base == "/" ? "" : base) + "/vellarion-" + std::to_string(geteuid());
}

// The folder `name` of the open folder (or the path when folder is AT_FDCWD), opened without following a
// link, when it is the user's own.
UniqueFd OpenOwnFolderAt(int folder, const std::string& name) {
    UniqueFd opened(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!opened.Valid() || fstat(opened.Get(), &info) != 0 || info.st_uid != geteuid())
        return UniqueFd();
    return opened;
}

} // namespace

UniqueFd OpenExistingTemporaryItemsFolder() {
    const UniqueFd own = OpenOwnFolderAt(AT_FDCWD, OwnFolder());
    return own.Valid() ? OpenOwnFolderAt(own.Get(), "TemporaryItems") : UniqueFd();
}

Result<std::string> TemporaryItemsFolder() {
    const std::string own = OwnFolder();
    VELL_RETURN_IF_ERROR(EnsurePrivateFolder(own));
    const std::string folder = own + "/TemporaryItems";
    VELL_RETURN_IF_ERROR(EnsurePrivateFolder(folder));
    return folder;
}

} // namespace vell
