/*
 * Makes new files on POSIX by first trying an unnamed O_TMPFILE file and otherwise creating one
 * under a random ".vell-<purpose>-<pid>-<hex>" name with O_EXCL. An unnamed file is named by
 * linkat from its /proc path, a named one by a rename that must not replace; temporaryName_ tells
 * which case applies. NewFile::Open resolves the place, refuses items that are not replaceable,
 * sweeps this user's stale temporaries and creates the file with the old file's mode. Commit
 * optionally syncs, then links or replaces, and drops the TemporaryFile either way.
 */
#include "base/new_file.h"

#include "base/folder_names.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace vell {
namespace {

constexpr int kNameAttempts = 100;
constexpr std::string_view kTemporaryPrefix = ".vell-";

// When getrandom cannot fill all eight bytes without blocking, mixes pid, attempt and time, so
// attempts within one second still differ.
uint64_t RandomBits(int attempt) {
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
        random = static_cast<uint64_t>(getpid()) * 1000003u + static_cast<uint64_t>(attempt) * 7919u +
                 static_cast<uint64_t>(time(nullptr));
    return random;
}

std::string TemporaryItemNameOf(std::string_view purpose, int attempt) {
    char tail[48];
    // Keeps the low 48 bits as exactly 12 hex digits; pid 812 and bits 0xabcd give
    // "-812-00000000abcd".
    std::snprintf(tail, sizeof tail, "-%ld-%012" PRIx64, static_cast<long>(getpid()),
                  static_cast<uint64_t>(RandomBits(attempt) & 0xFFFFFFFFFFFFull));
    return std::string(kTemporaryPrefix) + std::string(purpose) + tail;
}

// The purpose and process id of a temporary item's name; false for any other name.
bool ParseTemporaryItemName(std::string_view name, std::string& purpose, pid_t& process) {
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
        return false;
    name.remove_prefix(kTemporaryPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos)
        return false;
    for (char c : name.substr(0, dash))
        if (c < 'a' || c > 'z')
            return false;
    purpose.assign(name.substr(0, dash));
    name.remove_prefix(dash + 1);
    long id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // The pid must be positive and followed by a dash: "x-1" fails as no number, "12" fails
    // because nothing follows the digits.
    if (error != std::errc() || id <= 0 || end == name.data() + name.size() || *end != '-')
        return false;
    process = static_cast<pid_t>(id);
    return true;
}

// Renames within the folder without replacing an item (EEXIST then): atomically where the file system
// can, else by a new link (which refuses a taken name) and the removal of the old one. 0 or errno.
int RenameNoReplace(int folder, const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes check and rename one step; only EINVAL or ENOSYS, meaning it is
    // unsupported, lead to the link fallback.
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // linkat itself fails with EEXIST on a taken name, so the fallback keeps the no-replace rule
    // before the old name is removed.
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return errno;
    unlinkat(folder, from.c_str(), 0);
    return 0;
}

// Calls `found` with every temporary item of the folder that is the user's own: its name, purpose,
// process and information.
template <class Found>
void ForEachTemporaryItem(int folder, Found found) {
    std::vector<std::string> names;
    if (!ListFolderNames(folder, names))
        return;
    for (std::string& name : names) {
        std::string purpose;
        pid_t process = 0;
        struct stat info {};
        // Judged without following links, so a link counts by its own owner; only the effective
        // user's items are reported.
        if (ParseTemporaryItemName(name, purpose, process) &&
            fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid == geteuid())
            found(std::move(name), std::move(purpose), process, info);
    }
}

// The proc file system names every descriptor; linking from it needs no privilege, unlike linking
// the descriptor itself.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

std::string TemporaryItemName(std::string_view purpose) {
    return TemporaryItemNameOf(purpose, 0);
}

bool ProcessRuns(pid_t process) {
    // Signal 0 only checks; any error but ESRCH (EPERM for another user's process) counts as
    // running, and the own pid always does.
    return process == getpid() || kill(process, 0) == 0 || errno != ESRCH;
}

std::vector<StaleItem> StaleTemporaryItems(int folder) {
    std::vector<StaleItem> stale;
    ForEachTemporaryItem(folder,
                         [&](std::string name, std::string purpose, pid_t process, const struct stat& info) {
                             if (!ProcessRuns(process))
                                 stale.push_back({std::move(name), std::move(purpose), info});
                         });
    return stale;
}

std::vector<std::string> TemporaryItemsOf(int folder, std::string_view purpose) {
    std::vector<std::string> names;
    ForEachTemporaryItem(folder,
                         [&](std::string name, const std::string& itsPurpose, pid_t, const struct stat&) {
                             if (itsPurpose == purpose)
                                 names.push_back(std::move(name));
                         });
    return names;
}

void RemoveStaleTemporaryFiles(int folder) {
    // Folders and journals stay even when stale; only other stale items are unlinked.
    for (const StaleItem& item : StaleTemporaryItems(folder))
        if (!S_ISDIR(item.info.st_mode) && item.purpose != kJournalPurpose)
            unlinkat(folder, item.name.c_str(), 0);
}

TemporaryFile::~TemporaryFile() {
    Discard();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        // Discarding first removes this object's own temporary name before it takes the other's
        // file.
        Discard();
        folder_ = std::move(other.folder_);
        fd_ = std::move(other.fd_);
        temporaryName_ = std::move(other.temporaryName_);
        kept_ = other.kept_;
    }
    return *this;
}

// An unnamed O_TMPFILE file has no name to remove and is freed with its last descriptor; a
// temporary name is unlinked unless Keep was called.
void TemporaryFile::Discard() {
    fd_.Reset();
    if (!temporaryName_.empty() && !kept_ && folder_.Valid())
        unlinkat(folder_.Get(), temporaryName_.c_str(), 0);
    temporaryName_.clear();
    folder_.Reset();
    kept_ = false;
}

int TemporaryFile::Create(int folder, std::string_view purpose, mode_t mode) {
    Discard();
    // A duplicate of the folder descriptor is kept, as later naming calls need it after the
    // caller's may be closed.
    folder_ = UniqueFd(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!folder_.Valid())
        return errno;
    fd_ = UniqueFd(openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    // The unnamed file is used only when its /proc path exists, since naming it later links from
    // there; otherwise a named file is made.
    if (fd_.Valid() && access(DescriptorPath(fd_.Get()).c_str(), F_OK) == 0)
        return 0;
    // No unnamed files on this file system (or no way to name one later): a named temporary.
    if (!fd_.Valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return errno;
    fd_.Reset();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryItemNameOf(purpose, attempt);
        // O_EXCL refuses an existing name and O_NOFOLLOW a link placed there; only EEXIST moves on
        // to another random name.
        fd_ =
            UniqueFd(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd_.Valid()) {
            temporaryName_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int TemporaryFile::LinkUnnamed(const std::string& name) {
    return linkat(AT_FDCWD, DescriptorPath(fd_.Get()).c_str(), folder_.Get(), name.c_str(),
                  AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

int TemporaryFile::Link(const std::string& name) {
    if (!fd_.Valid())
        return EBADF;
    if (temporaryName_.empty())
        return LinkUnnamed(name);
    if (const int error = RenameNoReplace(folder_.Get(), temporaryName_, name))
        return error;
    temporaryName_.clear();
    return 0;
}

int TemporaryFile::Replace(const std::string& name) {
    if (!fd_.Valid())
        return EBADF;
    if (temporaryName_.empty()) {
        // A free name takes the unnamed file directly; only a taken one needs a temporary name
        // first, so the rename can replace in one step.
        if (const int error = LinkUnnamed(name); error != EEXIST)
            return error; // linked where nothing was, or failed
        if (const int error = NameTemporarily("new"))
            return error;
    }
    if (renameat(folder_.Get(), temporaryName_.c_str(), folder_.Get(), name.c_str()) != 0)
        return errno;
    temporaryName_.clear();
    return 0;
}

int TemporaryFile::NameTemporarilyAs(const std::string& name) {
    if (!fd_.Valid())
        return EBADF;
    const int error =
        temporaryName_.empty() ? LinkUnnamed(name) : RenameNoReplace(folder_.Get(), temporaryName_, name);
    // Recorded only on success, so a failure leaves the file under the name it had.
    if (error == 0)
        temporaryName_ = name;
    return error;
}

int TemporaryFile::NameTemporarily(std::string_view purpose) {
    if (!fd_.Valid())
        return EBADF;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryItemNameOf(purpose, attempt);
        const int error =
            temporaryName_.empty() ? LinkUnnamed(name) : RenameNoReplace(folder_.Get(), temporaryName_, name);
        if (error == 0) {
            temporaryName_ = std::move(name);
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

int NewFile::Open(const std::string& path, FinalLink finalLink, mode_t newFileMode) {
    if (const int error = ResolveFilePlace(path, finalLink, place_))
        return error;
    // Only a regular file (or a link) gives its place; checked before anything is made or removed.
    struct stat item {};
    // A missing item passes; the refusal comes before the sweep below removes anything.
    if (fstatat(place_.folder.Get(), place_.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0 &&
        !IsReplaceable(item))
        return EISDIR;
    RemoveStaleTemporaryFiles(place_.folder.Get());
    // A followed link is resolved already; a link to replace counts as the file it names, if any.
    const int lookup = finalLink == FinalLink::kFollow ? AT_SYMLINK_NOFOLLOW : 0;
    exists_ = fstatat(place_.folder.Get(), place_.name.c_str(), &existing_, lookup) == 0;
    if (!exists_ && finalLink == FinalLink::kReplace)
        exists_ = fstatat(place_.folder.Get(), place_.name.c_str(), &existing_, AT_SYMLINK_NOFOLLOW) == 0;
    // An existing 0604 file gives a new file made 0600 then chmod'ed to 0604, so the umask cannot
    // narrow kept bits.
    const bool keepsMode = exists_ && S_ISREG(existing_.st_mode);
    if (const int error =
            file_.Create(place_.folder.Get(), "new", keepsMode ? S_IRUSR | S_IWUSR : newFileMode))
        return error;
    // 07777 keeps setuid, setgid and sticky bits; on failure the file is dropped at once, removing
    // any temporary name.
    if (keepsMode && fchmod(file_.Descriptor(), existing_.st_mode & 07777) != 0) {
        const int error = errno;
        file_ = TemporaryFile();
        return error;
    }
    return 0;
}

std::string NewFile::NameBeside(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // NameTemporarilyAs refuses a taken name, so the first free one wins, and the file stays
        // temporary until Commit.
        if (file_.NameTemporarilyAs(name) == 0)
            return name;
    }
    return {};
}

int NewFile::Commit(bool replace, bool sync) {
    if (file_.Descriptor() < 0)
        return EBADF;
    // Syncing first means the name is given only to data already on the disk.
    int error = sync && fsync(file_.Descriptor()) != 0 ? errno : 0;
    if (error == 0)
        error = replace ? file_.Replace(place_.name) : file_.Link(place_.name);
    // Dropped on every path: after success no temporary name is left to remove, after failure any
    // temporary name is unlinked.
    file_ = TemporaryFile();
    if (error == 0 && sync)
        fsync(place_.folder.Get()); // the new name on the disk; a failure here loses nothing that was there
    return error;
}

} // namespace vell
