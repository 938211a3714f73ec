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
#include <sys/stat.h>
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

// How deep a copy goes: the current folder depth and the number of levels to fill (0: all).
struct CopyDepth {
    int depth = 0;
    int maxLevels = 0;

    CopyDepth Inner() const { return {depth + 1, maxLevels}; }
    // A folder at this depth receives its items.
    bool FillsFolder() const { return maxLevels == 0 || depth < maxLevels; }
};

Status CopyAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName, CopyDepth at);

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
                    const struct stat& info, CopyDepth at) {
    if (at.depth >= kMaxTreeDepth)
        return ErrnoToOSErr(ELOOP);
    UniqueFd from(openat(fromFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.Valid())
        return Failed();
    if (mkdirat(toFolder, toName.c_str(), 0700) != 0)
        return Failed();
    UniqueFd to(openat(toFolder, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    Status status;
    if (!to.Valid() || (at.FillsFolder() && !ListNames(from.Get(), names)))
        status = Failed();
    for (const std::string& entry : names) {
        if (status != err::kNoError)
            break;
        status = CopyAt(from.Get(), entry, to.Get(), entry, at.Inner());
    }
    if (status != err::kNoError) {
        to.Reset();
        (void)RemoveCopyAt(toFolder, toName);
        return status;
    }
    CopyUserAttributes(from.Get(), to.Get());
    CopyModeAndDates(to.Get(), info);
    return err::kNoError;
}

Status CopyAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName,
              CopyDepth at) {
    struct stat info;
    if (fstatat(fromFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (S_ISREG(info.st_mode))
        return CopyFileAt(fromFolder, name, toFolder, toName);
    if (S_ISLNK(info.st_mode))
        return CopyLinkAt(fromFolder, name, toFolder, toName, info);
    if (S_ISDIR(info.st_mode))
        return CopyFolderAt(fromFolder, name, toFolder, toName, info, at);
    if (S_ISFIFO(info.st_mode))
        return mkfifoat(toFolder, toName.c_str(), info.st_mode & 07777) == 0 ? err::kNoError : Failed();
    return ErrnoToOSErr(ENOTSUP); // devices and sockets
}

// True when the user may add and remove names in the open folder.
bool MayChangeFolder(int folder) {
    return faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// True when a removal with unlocking may give the open folder its owner's permissions.
bool MayUnlockFolder(int folder) {
    struct stat info;
    return fstat(folder, &info) == 0 && (info.st_uid == geteuid() || geteuid() == 0);
}

Status CheckRemovableAt(int folder, const std::string& name, int depth, bool unlockFolders) {
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (!S_ISDIR(info.st_mode))
        return err::kNoError;
    if (IsMountRootAt(folder, name))
        return ErrnoToOSErr(EBUSY);
    if (depth >= kMaxTreeDepth)
        return ErrnoToOSErr(ELOOP);
    UniqueFd inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (!inner.Valid() || !ListNames(inner.Get(), names))
        return Failed();
    if (!names.empty() && !MayChangeFolder(inner.Get())) {
        int saved = errno;
        if (!unlockFolders || !MayUnlockFolder(inner.Get()))
            return ErrnoToOSErr(saved);
    }
    for (const std::string& entry : names)
        if (Status status = CheckRemovableAt(inner.Get(), entry, depth + 1, unlockFolders);
            status != err::kNoError)
            return status;
    return err::kNoError;
}

// What a removal does to the folders it empties.
enum class Folders {
    AsTheyAre,
    Unlocked,     // a folder without its owner's write permission gets it before it is emptied
    MadeWritable, // a copy of our own: its read-only folders are opened up to be emptied
};

Status RemoveAt(int folder, const std::string& name, int depth, Folders folders) {
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (!S_ISDIR(info.st_mode))
        return unlinkat(folder, name.c_str(), 0) == 0 ? err::kNoError : Failed();
    if (IsMountRootAt(folder, name))
        return ErrnoToOSErr(EBUSY); // a mount point: never removed into (checked again: it may be new)
    if (depth >= kMaxTreeDepth)
        return ErrnoToOSErr(ELOOP);
    if (folders == Folders::MadeWritable)
        fchmodat(folder, name.c_str(), S_IRWXU, 0);
    UniqueFd inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner.Valid())
        return Failed();
    struct stat opened;
    if (fstat(inner.Get(), &opened) != 0)
        return Failed();
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        return ErrnoToOSErr(EBUSY); // replaced meanwhile
    if (folders == Folders::Unlocked && (opened.st_mode & S_IRWXU) != S_IRWXU &&
        fchmod(inner.Get(), (opened.st_mode & 07777) | S_IRWXU) != 0)
        return Failed();
    std::vector<std::string> names;
    if (!ListNames(inner.Get(), names))
        return Failed();
    for (const std::string& entry : names)
        if (Status status = RemoveAt(inner.Get(), entry, depth + 1, folders); status != err::kNoError)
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

Status CopyItemAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName,
                  int maxLevels) {
    return CopyAt(fromFolder, name, toFolder, toName, {0, maxLevels});
}

Status RemoveItemAt(int folder, const std::string& name, bool unlockFolders) {
    if (Status status = CheckRemovableItemAt(folder, name, unlockFolders); status != err::kNoError)
        return status;
    return RemoveAt(folder, name, 0, unlockFolders ? Folders::Unlocked : Folders::AsTheyAre);
}

Status RemoveCopyAt(int folder, const std::string& name) {
    return RemoveAt(folder, name, 0, Folders::MadeWritable);
}

Status CheckRemovableItemAt(int folder, const std::string& name, bool unlockFolders) {
    if (!MayChangeFolder(folder))
        return Failed();
    return CheckRemovableAt(folder, name, 0, unlockFolders);
}

bool IsMountRootAt(int folder, const std::string& name) {
    struct statx item {};
    if (statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID,
              &item) != 0)
        return true; // cannot be told: never entered
    if (!S_ISDIR(item.stx_mode))
        return false;
    if ((item.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (item.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct statx holder {};
    if (statx(folder, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &holder) != 0)
        return true;
    if ((item.stx_mask & holder.stx_mask & STATX_MNT_ID) != 0)
        return item.stx_mnt_id != holder.stx_mnt_id;
    return item.stx_dev_major != holder.stx_dev_major || item.stx_dev_minor != holder.stx_dev_minor;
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

Result<ScratchFile> CreateScratchFile(int folder, const char* purpose) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string name = TemporaryNameIn(folder, purpose);
        UniqueFd fd(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           S_IRUSR | S_IWUSR));
        if (fd.Valid())
            return ScratchFile{std::move(fd), std::move(name)};
        if (errno != EEXIST)
            return Status(ErrnoToOSErr(errno));
    }
    return Status(err::kDuplicateName);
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
