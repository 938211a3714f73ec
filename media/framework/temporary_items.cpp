#include "media/framework/temporary_items.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::media {
namespace {

constexpr int kNameAttempts = 1000;

// Makes the folder (mode 0700) when missing, and keeps it at that mode; refuses a link, a non-folder or
// another user's folder.
Status EnsurePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Status(FileErrorFromErrno(errno), "Could not make the temporary-items folder.");
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return Status(FileErrorFromErrno(errno));
    if (!S_ISDIR(info.st_mode))
        return Status(err::kNotAFolder, "The temporary-items folder is not a folder: " + path);
    if (info.st_uid != geteuid())
        return Status(err::kPermissionError, "The temporary-items folder belongs to another user: " + path);
    if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return Status(FileErrorFromErrno(errno));
    return Status::Ok();
}

} // namespace

int32_t FileErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return err::kNoError;
    case ENOENT:
        return err::kFileNotFound;
    case EACCES:
    case EPERM:
        return err::kPermissionError;
    case EROFS:
        return err::kVolumeLocked;
    case ENOSPC:
    case EDQUOT:
        return err::kDiskFull;
    case EEXIST:
        return err::kDuplicateName;
    case EISDIR:
        return err::kNotAFile;
    case ENOTDIR:
        return err::kNotAFolder;
    case ENAMETOOLONG:
        return err::kNameTooLong;
    case ENOMEM:
        return err::kMemoryFull;
    case EBUSY:
    case ETXTBSY:
        return err::kFileBusy;
    default:
        return err::kIOError;
    }
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Result<std::string> TemporaryItemsFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string user = base + "/vellarion-" + std::to_string(geteuid());
    VELL_RETURN_IF_ERROR(EnsurePrivateFolder(user));
    const std::string folder = user + "/TemporaryItems";
    VELL_RETURN_IF_ERROR(EnsurePrivateFolder(folder));
    return folder;
}

Result<std::string> CreateTemporaryFile(std::string_view extension) {
    if (extension.size() > 16 || extension.find('/') != std::string_view::npos)
        return Status(err::kParamError);
    Result<std::string> folder = TemporaryItemsFolder();
    if (!folder)
        return folder.status();
    // The tick count names the file as the system's temporary names do; a taken name moves on.
    static std::atomic<unsigned> last{0};
    auto ticks = unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count() *
                          60 / 1000);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        unsigned previous = last.load();
        unsigned tick = std::max(ticks, previous + 1);
        if (!last.compare_exchange_strong(previous, tick))
            continue;
        const std::string path = *folder + "/temp-" + std::to_string(tick) + std::string(extension);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST)
            return Status(FileErrorFromErrno(errno));
    }
    return Status(err::kDuplicateName);
}

} // namespace vell::media
