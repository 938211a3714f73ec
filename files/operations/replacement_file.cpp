/*
 * Replaces a file's contents by writing them to a hidden temporary file in the target's folder and
 * renaming it over the target. Open resolves the target through links, refuses an existing item
 * that is not a regular file, and creates ".<name>.<8 hex digits>.tmp" with the old file's
 * permission bits. Write appends to that file, and Commit syncs, closes and renames it. The calls
 * must come in the order Open, Write any number of times, then Commit. Any step that fails, and
 * the destructor, remove the temporary file through Discard, which leaves the target as it was.
 */
#include "files/operations/replacement_file.h"

#include "base/io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

constexpr int kCreateAttempts = 20;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For example, "/a" gives "/", "a" gives "." and "/x/y" gives "/x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names, symbolic links followed; the path itself when nothing exists there yet.
std::string ResolvedTarget(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

} // namespace

ReplacementFile::~ReplacementFile() {
    Discard();
}

void ReplacementFile::Discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

int ReplacementFile::Open(const std::string& target) {
    Discard();
    target_ = ResolvedTarget(target);
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    // Any existing item that is not a regular file, not only a folder, answers EISDIR.
    if (exists && !S_ISREG(old.st_mode))
        return EISDIR;
    std::random_device seed;
    std::mt19937 random(seed());
    const std::string prefix = FolderOf(target_) + "/." + NameOf(target_) + ".";
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        char suffix[16];
        // The suffix has 8 hex digits and ".tmp", which are 12 characters plus the terminating
        // NUL, so it fits in 16 bytes.
        snprintf(suffix, sizeof suffix, "%08x.tmp", static_cast<unsigned>(random()));
        const std::string candidate = prefix + suffix;
        // O_EXCL together with O_NOFOLLOW never opens a file or link that is already there. A name
        // that is taken is retried with a new random suffix, and after 20 tries the answer is
        // EEXIST.
        fd_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ >= 0) {
            temporary_ = candidate;
            // Without an old file, the mode stays 0666 reduced by the umask.
            if (exists && fchmod(fd_, old.st_mode & 07777) != 0) {
                const int error = errno;
                Discard();
                return error;
            }
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int ReplacementFile::Write(const void* bytes, size_t size) {
    if (fd_ < 0)
        return EBADF;
    return WriteAll(fd_, bytes, size).error;
}

int ReplacementFile::Commit() {
    if (fd_ < 0)
        return EBADF;
    int error = 0;
    // The first error is kept. The rename runs only when both the sync and the close succeeded, so
    // a target is never replaced by data that was not flushed.
    if (fsync(fd_) != 0)
        error = errno;
    if (close(fd_) != 0 && error == 0)
        error = errno;
    fd_ = -1;
    if (error == 0 && rename(temporary_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error != 0) {
        Discard();
        return error;
    }
    // The temporary name now belongs to the target, so clearing it stops Discard from unlinking
    // the new file.
    temporary_.clear();
    return 0;
}

int ReplaceFileContents(const std::string& path, const void* bytes, size_t size) {
    ReplacementFile file;
    if (const int error = file.Open(path))
        return error;
    if (const int error = file.Write(bytes, size))
        return error;
    return file.Commit();
}

} // namespace vell
