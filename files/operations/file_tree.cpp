#include "files/operations/file_tree.h"

#include "base/error_codes.h"
#include "base/io.h"
#include "files/paths/path_utilities.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vell {
namespace {

constexpr size_t kCopyBufferSize = 1 << 20;
constexpr size_t kCopyChunk = 1 << 30;
constexpr size_t kMaxAttributeBytes = 64 * 1024; // the largest extended attribute list or value
constexpr int kTemporaryNameAttempts = 100;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The names in an open folder, without "." and "..". False (errno set) when it cannot be read.
bool ListNames(int folder, std::vector<std::string>& names) {
    int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(copy));
    if (!dir) {
        int saved = errno;
        close(copy);
        errno = saved;
        return false;
    }
    rewinddir(dir.get());
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    return errno == 0;
}

// Copies the user's extended attributes (type and creator codes among them); a file system without
// them is no failure.
void CopyUserAttributes(int from, int to) {
    std::vector<char> list(kMaxAttributeBytes);
    ssize_t size = flistxattr(from, list.data(), list.size());
    if (size <= 0)
        return;
    std::vector<char> value(kMaxAttributeBytes);
    for (ssize_t at = 0; at < size;) {
        const char* name = list.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        ssize_t length = fgetxattr(from, name, value.data(), value.size());
        if (length >= 0)
            fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0);
    }
}

void CopyModeAndDates(int to, const struct stat& info) {
    fchmod(to, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(to, times);
}

bool CopyBytes(int from, int to) {
    bool ranges = true;
    std::vector<char> buffer;
    for (;;) {
        if (ranges) {
            ssize_t copied =
                RetryOnEintr([&] { return copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0); });
            if (copied > 0)
                continue;
            if (copied == 0)
                return true;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
                return false;
            ranges = false; // this pair of file systems copies by reading and writing
            buffer.resize(kCopyBufferSize);
        }
        ssize_t got = RetryOnEintr([&] { return read(from, buffer.data(), buffer.size()); });
        if (got == 0)
            return true;
        if (got < 0 ||
            !WriteAll(to, buffer.data(), static_cast<size_t>(got)).Complete(static_cast<size_t>(got)))
            return false;
    }
}

Status Failed() {
    return ErrnoToOSErr(errno);
}

Status CopyAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName, int depth);

Status CopyFileAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName) {
    UniqueFd from(openat(fromFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.Valid())
        return Failed();
    struct stat info;
    if (fstat(from.Get(), &info) != 0)
        return Failed();
    if (!S_ISREG(info.st_mode))
        return ErrnoToOSErr(EINVAL); // replaced by something else meanwhile
    UniqueFd to(openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.Valid())
        return Failed();
    if (!CopyBytes(from.Get(), to.Get())) {
        Status status = Failed();
        unlinkat(toFolder, toName.c_str(), 0);
        return status;
    }
    CopyUserAttributes(from.Get(), to.Get());
    CopyModeAndDates(to.Get(), info);
    return err::kNoError;
}

Status CopyLinkAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName,
                  const struct stat& info) {
    std::vector<char> target(static_cast<size_t>(info.st_size) + 2);
    ssize_t length = readlinkat(fromFolder, name.c_str(), target.data(), target.size());
    if (length < 0)
        return Failed();
    if (static_cast<size_t>(length) >= target.size() - 1)
        return ErrnoToOSErr(EINVAL); // the link changed while it was read
    target[static_cast<size_t>(length)] = '\0';
    return symlinkat(target.data(), toFolder, toName.c_str()) == 0 ? err::kNoError : Failed();
}

Status CopyFolderAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName,
                    const struct stat& info, int depth) {
    if (depth >= kMaxTreeDepth)
        return ErrnoToOSErr(ELOOP);
    UniqueFd from(openat(fromFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.Valid())
        return Failed();
    if (mkdirat(toFolder, toName.c_str(), 0700) != 0)
        return Failed();
    UniqueFd to(openat(toFolder, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    Status status;
    if (!to.Valid() || !ListNames(from.Get(), names))
        status = Failed();
    for (const std::string& entry : names) {
        if (status != err::kNoError)
            break;
        status = CopyAt(from.Get(), entry, to.Get(), entry, depth + 1);
    }
    if (status != err::kNoError) {
        to.Reset();
        (void)RemoveItemAt(toFolder, toName);
        return status;
    }
    CopyUserAttributes(from.Get(), to.Get());
    CopyModeAndDates(to.Get(), info);
    return err::kNoError;
}

Status CopyAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName, int depth) {
    struct stat info;
    if (fstatat(fromFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (S_ISREG(info.st_mode))
        return CopyFileAt(fromFolder, name, toFolder, toName);
    if (S_ISLNK(info.st_mode))
        return CopyLinkAt(fromFolder, name, toFolder, toName, info);
    if (S_ISDIR(info.st_mode))
        return CopyFolderAt(fromFolder, name, toFolder, toName, info, depth);
    if (S_ISFIFO(info.st_mode))
        return mkfifoat(toFolder, toName.c_str(), info.st_mode & 07777) == 0 ? err::kNoError : Failed();
    return ErrnoToOSErr(ENOTSUP); // devices and sockets
}

Status RemoveAt(int folder, const std::string& name, int depth) {
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (!S_ISDIR(info.st_mode))
        return unlinkat(folder, name.c_str(), 0) == 0 ? err::kNoError : Failed();
    struct stat parent;
    if (fstat(folder, &parent) != 0)
        return Failed();
    if (parent.st_dev != info.st_dev)
        return ErrnoToOSErr(EBUSY); // a mount point: never removed into
    if (depth >= kMaxTreeDepth)
        return ErrnoToOSErr(ELOOP);
    UniqueFd inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.Valid())
        return Failed();
    struct stat opened;
    if (fstat(inner.Get(), &opened) != 0)
        return Failed();
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        return ErrnoToOSErr(EBUSY); // replaced meanwhile
    std::vector<std::string> names;
    if (!ListNames(inner.Get(), names))
        return Failed();
    for (const std::string& entry : names)
        if (Status status = RemoveAt(inner.Get(), entry, depth + 1); status != err::kNoError)
            return status;
    inner.Reset();
    return unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? err::kNoError : Failed();
}

bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

} // namespace

UniqueFd OpenFolder(const std::string& path, bool noFollow) {
    return UniqueFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0)));
}

Status CopyItemAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName) {
    return CopyAt(fromFolder, name, toFolder, toName, 0);
}

Status RemoveItemAt(int folder, const std::string& name) {
    return RemoveAt(folder, name, 0);
}

std::string TemporaryNameIn(int folder, const char* purpose) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random)
            random = static_cast<uint64_t>(getpid()) * 1000003u + static_cast<uint64_t>(attempt);
        char name[64];
        std::snprintf(name, sizeof name, ".vell-%s-%012llx", purpose,
                      static_cast<unsigned long long>(random & 0xFFFFFFFFFFFFull));
        struct stat info;
        if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return name;
    }
    return std::string(".vell-") + purpose;
}

int RenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!Unsupported(errno))
        return -1;
    struct stat info;
    if (fstatat(toFolder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(fromFolder, from.c_str(), toFolder, to.c_str());
}

int ExchangeItems(int folder, const std::string& a, const std::string& b) {
    if (renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0)
        return 0;
    if (!Unsupported(errno))
        return -1;
    std::string parked = TemporaryNameIn(folder, "swap");
    if (RenameNoReplace(folder, b, folder, parked) != 0)
        return -1;
    if (RenameNoReplace(folder, a, folder, b) != 0) {
        int saved = errno;
        renameat(folder, parked.c_str(), folder, b.c_str());
        errno = saved;
        return -1;
    }
    if (RenameNoReplace(folder, parked, folder, a) != 0) {
        int saved = errno;
        renameat(folder, b.c_str(), folder, a.c_str());
        renameat(folder, parked.c_str(), folder, b.c_str());
        errno = saved;
        return -1;
    }
    return 0;
}

Status StatAt(int folder, const std::string& name, struct stat& info) {
    return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? err::kNoError : Failed();
}

} // namespace vell
