#include "media/framework/temporary_items.h"

#include "base/file_errors.h"
#include "base/folder_names.h"
#include "base/new_file.h"
#include "base/temporary_items.h"
#include "base/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vell::media {
namespace {

constexpr int kNameAttempts = 1000;
constexpr const char* kWriterAttribute = "user.vellarion.writer";
constexpr std::string_view kTemporaryPrefix = "temp-";

// The process that reserved the empty file and has not filled it; 0 when it carries none.
pid_t ReservingProcess(int file) {
    char text[24] = {};
    const ssize_t length = fgetxattr(file, kWriterAttribute, text, sizeof text - 1);
    long process = 0;
    if (length <= 0 || std::from_chars(text, text + length, process).ec != std::errc())
        return 0;
    return static_cast<pid_t>(process);
}

} // namespace

void RemoveAbandonedTemporaryFiles(int folder) {
    std::vector<std::string> names;
    if (!ListFolderNames(folder, names))
        return;
    for (const std::string& name : names) {
        if (std::string_view(name).substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
            continue;
        const UniqueFd file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (!file.Valid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid() || info.st_size != 0)
            continue;
        const pid_t process = ReservingProcess(file.Get());
        if (process > 0 && !ProcessRuns(process))
            unlinkat(folder, name.c_str(), 0);
    }
}

std::string FolderOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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
        const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.Valid()) {
            // The contents replace the file when complete, and the mark goes with it.
            const std::string process = std::to_string(getpid());
            (void)fsetxattr(fd.Get(), kWriterAttribute, process.data(), process.size(), 0);
            return path;
        }
        if (errno != EEXIST)
            return Status(FileErrorFromErrno(errno));
    }
    return Status(err::kDuplicateName);
}

} // namespace vell::media
