#include "media/framework/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_errors.h"
#include "media/framework/temporary_items.h"

namespace vell::media {
namespace {

constexpr int kCreateAttempts = 100;

} // namespace

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() {
    fd_.Reset();
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

Status OutputFile::Open(const std::string& target) {
    Discard();
    char resolved[PATH_MAX];
    target_ = realpath(target.c_str(), resolved) ? std::string(resolved) : target;
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return Status(err::kNotAFile);
    if (exists && access(target_.c_str(), W_OK) != 0)
        return Status(err::kWritePermissionError);
    const std::string folder = FolderOfPath(target_);
    const size_t slash = target_.rfind('/');
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".%d.%d.tmp", int(getpid()), attempt);
        const std::string candidate = folder + "/." + name + suffix;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            exists ? (old.st_mode & 07777) : 0666);
        if (fd >= 0) {
            fd_.Reset(fd);
            temporary_ = candidate;
            replacesData_ = exists && old.st_size > 0;
            if (exists && fchmod(fd, old.st_mode & 07777) != 0) {
                const int error = errno;
                Discard();
                return Status(FileErrorFromErrno(error));
            }
            return Status::Ok();
        }
        if (errno != EEXIST)
            return Status(FileErrorFromErrno(errno));
    }
    return Status(err::kDuplicateName);
}

Status OutputFile::Commit() {
    if (!fd_.Valid())
        return Status(err::kIOError);
    int error = 0;
    // A file that replaces data is on the disk before the rename, so a crash leaves one or the other. An
    // empty target (one made for a recording or an export) has nothing to lose and is not synced: the
    // sync takes about as long as writing the file.
    if (replacesData_ && fsync(fd_.Get()) != 0)
        error = errno;
    if (close(fd_.Release()) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error != 0) {
        Discard();
        return Status(FileErrorFromErrno(error));
    }
    temporary_.clear();
    return Status::Ok();
}

} // namespace vell::media
