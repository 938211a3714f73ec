#include "media/framework/temporary_items.h"

#include "base/file_errors.h"
#include "base/temporary_items.h"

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

} // namespace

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
