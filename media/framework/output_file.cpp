/*
 * Writes a new file beside its target and puts it in place only on Commit. Open creates a hidden
 * temporary file in the target's folder with an exclusive create, carrying over the old file's
 * mode; Commit syncs it when it replaces data, closes it and renames it over the target. Discard,
 * also run by the destructor and by Open, closes the descriptor and removes the temporary file.
 * When the folder refuses the create and the caller allows it, the existing file is instead
 * emptied and written in place, and Commit only closes it.
 */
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
    inPlace_ = false;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

Status OutputFile::Open(const std::string& target, InLockedFolder locked) {
    Discard();
    char resolved[PATH_MAX];
    // Resolving the path makes the rename replace the file a link points to; an unresolvable path
    // is kept as given.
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
        // For take.mov in process 1234 the names tried are .take.mov.1234.0.tmp, then .1.tmp and
        // so on, up to kCreateAttempts names.
        const std::string candidate = folder + "/." + name + suffix;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            exists ? (old.st_mode & 07777) : 0666);
        if (fd >= 0) {
            fd_.Reset(fd);
            temporary_ = candidate;
            replacesData_ = exists && old.st_size > 0;
            // The mode is set again after the create, since the create's mode is reduced by the
            // umask.
            if (exists && fchmod(fd, old.st_mode & 07777) != 0) {
                const int error = errno;
                Discard();
                return Status(FileErrorFromErrno(error));
            }
            return Status::Ok();
        }
        // Only a refused create on an existing regular file falls back to writing in place.
        if (errno == EACCES && exists && S_ISREG(old.st_mode) && locked == InLockedFolder::kWriteInPlace)
            return OpenInPlace(old);
        if (errno != EEXIST)
            return Status(FileErrorFromErrno(errno));
    }
    return Status(err::kDuplicateName);
}

Status OutputFile::OpenInPlace(const struct stat& old) {
    const int fd = open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Status(FileErrorFromErrno(errno));
    fd_.Reset(fd);
    // Still the file that was looked at, and a regular one: nothing else is emptied.
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != old.st_ino ||
        opened.st_dev != old.st_dev) {
        fd_.Reset();
        return Status(err::kFileBusy);
    }
    if (ftruncate(fd, 0) != 0) {
        const int error = errno;
        fd_.Reset();
        return Status(FileErrorFromErrno(error));
    }
    inPlace_ = true;
    return Status::Ok();
}

Status OutputFile::Commit() {
    if (!fd_.Valid())
        return Status(err::kIOError);
    if (inPlace_) {
        inPlace_ = false;
        if (close(fd_.Release()) != 0)
            return Status(FileErrorFromErrno(errno));
        return Status::Ok();
    }
    int error = 0;
    // A file that replaces data is on the disk before the rename, so a crash leaves one or the other. An
    // empty target (one made for a recording or an export) has nothing to lose and is not synced: the
    // sync takes about as long as writing the file.
    if (replacesData_ && fsync(fd_.Get()) != 0)
        error = errno;
    // A close error is kept only when the sync succeeded, and any error skips the rename and
    // discards the temporary file.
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
