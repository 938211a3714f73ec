#include "files/operations/file_tree.h"

#include "base/error_codes.h"
#include "base/folder_names.h"
#include "base/io.h"
#include "base/new_file.h"
#include "files/paths/path_utilities.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vell::files {
namespace {

constexpr size_t kCopyBufferSize = 1 << 20;
constexpr size_t kMaxAttributeBytes = 64 * 1024; // the largest extended attribute list or value
constexpr int kTemporaryNameAttempts = 100;

// The attribute that holds a file's access ACL, as the kernel stores it: a 4-byte version, then entries
// of a 2-byte tag, 2-byte permissions and a 4-byte id, little-endian.
constexpr char kAccessAclAttribute[] = "system.posix_acl_access";
constexpr char kDefaultAclAttribute[] = "system.posix_acl_default";
constexpr size_t kAclHeaderBytes = 4;
constexpr size_t kAclEntryBytes = 8;
constexpr uint16_t kAclGroupObject = 0x04;
constexpr uint16_t kAclMask = 0x10;

// What the group class of a file with that access ACL may do, as mode bits (S_IRWXG): the owning group's
// entry limited by the mask. None for an ACL that cannot be read.
std::optional<mode_t> AclGroupClass(const char* acl, size_t size) {
    if (size < kAclHeaderBytes || (size - kAclHeaderBytes) % kAclEntryBytes != 0)
        return std::nullopt;
    std::optional<unsigned> group, mask;
    for (size_t at = kAclHeaderBytes; at < size; at += kAclEntryBytes) {
        const auto* entry = reinterpret_cast<const unsigned char*>(acl + at);
        const uint16_t tag = static_cast<uint16_t>(entry[0] | entry[1] << 8);
        const unsigned permissions = (entry[2] | entry[3] << 8) & 7u;
        if (tag == kAclGroupObject)
            group = permissions;
        else if (tag == kAclMask)
            mask = permissions;
    }
    if (!group)
        return std::nullopt;
    return static_cast<mode_t>((mask ? *group & *mask : *group) << 3);
}

// What of the attributes a copy kept.
struct KeptAttributes {
    bool accessAclLost = false;
    mode_t groupClass = 0; // the source's group class, when its access ACL was lost
};

// Copies the extended attributes as `cp -a` does: the user's (type and creator codes among them), the
// ACLs (with acls), and the security and trusted ones where the user may set them. A file system without
// them is no failure; an access ACL that cannot be kept is reported, so that the copy's mode stands for
// it no wider than the source's group class.
KeptAttributes CopyAttributes(int from, int to, bool acls) {
    KeptAttributes kept;
    // Not cleared: a copy of many small files would spend more time on clearing than on copying.
    const auto list = std::make_unique_for_overwrite<char[]>(kMaxAttributeBytes);
    ssize_t size = flistxattr(from, list.get(), kMaxAttributeBytes);
    if (size <= 0)
        return kept;
    std::vector<char> value(kMaxAttributeBytes);
    for (ssize_t at = 0; at < size;) {
        const char* name = list.get() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        const bool acl = std::strncmp(name, "system.posix_acl_", 17) == 0;
        if (acl ? !acls : std::strncmp(name, "system.", 7) == 0)
            continue;
        ssize_t length = fgetxattr(from, name, value.data(), value.size());
        if (length < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0) == 0)
            continue;
        if (std::strcmp(name, kAccessAclAttribute) == 0) {
            std::optional<mode_t> groupClass = AclGroupClass(value.data(), static_cast<size_t>(length));
            kept.accessAclLost = true;
            kept.groupClass = groupClass ? *groupClass : 0;
        }
    }
    return kept;
}

// The mode of a copy whose source's access ACL was lost: its group bits no wider than the source's group
// class (the mode's group bits are the ACL's mask, which may allow more than the owning group has).
mode_t ModeKeeping(const KeptAttributes& kept, mode_t mode) {
    if (!kept.accessAclLost)
        return mode;
    return (mode & ~static_cast<mode_t>(S_IRWXG)) | (mode & kept.groupClass);
}

void CopyModeAndDates(int to, const struct stat& info) {
    fchmod(to, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(to, times);
}

Status Failed() {
    return WriteErrorToOSErr(errno);
}

// The data of a file: only its data regions are copied, so that its holes stay holes. A file whose
// allocated blocks cover its size has none to keep and is copied whole, into the empty new file.
Status CopyFileData(int from, int to, const struct stat& info) {
    const auto size = static_cast<uint64_t>(info.st_size);
    if (static_cast<uint64_t>(info.st_blocks) * 512 >= size)
        return size == 0 ? Status::Ok() : CopyFileBytes(from, 0, to, 0, size);
    uint64_t offset = 0;
    while (offset < size) {
        const off_t data = lseek(from, static_cast<off_t>(offset), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole up to the end
        if (data < 0 && errno != EINVAL)
            return Failed();
        // Without SEEK_DATA (EINVAL) everything from here on counts as data.
        const uint64_t start = data < 0 ? offset : static_cast<uint64_t>(data);
        const off_t hole = data < 0 ? -1 : lseek(from, data, SEEK_HOLE);
        const uint64_t end = hole < 0 ? size : std::min(size, static_cast<uint64_t>(hole));
        if (start >= end)
            break;
        VELL_RETURN_IF_ERROR(CopyFileBytes(from, start, to, start, end - start));
        offset = end;
    }
    return ftruncate(to, static_cast<off_t>(size)) == 0 ? Status(err::kNoError) : Failed();
}

// A tree deeper than the walks follow: a status that says so.
Status TreeTooDeep() {
    return Status(err::kNameTooLong,
                  "The folder tree is more than " + std::to_string(kMaxTreeDepth) + " folders deep");
}

// An open folder of a walk down a tree. Entering a folder closes the descriptor of the folder two levels
// up, and leaving it opens that folder again through ".." (checked to be the same folder), so that a walk
// holds two descriptors whatever the depth of the tree. The folder a walk starts from is the caller's
// and stays open; a folder is left when its walk object goes, if not before.
class WalkFolder {
public:
    explicit WalkFolder(int given) : given_(given) {}
    WalkFolder() = default;
    WalkFolder(const WalkFolder&) = delete;
    WalkFolder& operator=(const WalkFolder&) = delete;
    ~WalkFolder() { (void)Leave(); }

    int Get() const { return owned_.Valid() ? owned_.Get() : given_; }
    const struct stat& Info() const { return info_; }

    // Opens the sub-folder `name` of the folder above. 0 or an errno value.
    int Enter(WalkFolder& above, const std::string& name) {
        owned_ = UniqueFd(openat(above.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!owned_.Valid() || fstat(owned_.Get(), &info_) != 0)
            return errno;
        above_ = &above;
        if (above.above_ != nullptr)
            above.above_->owned_.Reset();
        return 0;
    }

    // Opens the folder two levels up again, if this walk closed it. 0 or an errno value (EBUSY when that
    // folder has been moved meanwhile).
    int Leave() {
        WalkFolder* const above = std::exchange(above_, nullptr);
        WalkFolder* const second = above != nullptr ? above->above_ : nullptr;
        if (second == nullptr || second->Get() >= 0)
            return 0;
        UniqueFd reopened(openat(above->Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (!reopened.Valid() || fstat(reopened.Get(), &info) != 0)
            return errno;
        if (info.st_dev != second->info_.st_dev || info.st_ino != second->info_.st_ino)
            return EBUSY;
        second->owned_ = std::move(reopened);
        return 0;
    }

    // Leaves the folder and closes it.
    void Close() {
        (void)Leave();
        owned_.Reset();
    }

private:
    UniqueFd owned_;
    int given_ = -1;
    struct stat info_ {};
    WalkFolder* above_ = nullptr;
};

// The process's umask (from /proc/self/status, as reading it by umask() would change it for a moment
// for every thread); none when it cannot be read.
std::optional<mode_t> ProcessUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return std::nullopt;
}

// What a copy carries through its folders: how deep it is, and the files it has copied that have
// other links, so that every further link of them in the source becomes a link in the copy.
struct CopyState {
    int maxLevels = 0;                                     // 0: all
    UniqueFd top;                                          // the copy's top folder, once made
    bool madeTop = false;                                  // the copy's top folder was made
    std::map<std::pair<dev_t, ino_t>, std::string> linked; // the first copy, relative to the top
    // The umask, when a file made in the copy gets exactly the mode it is made with less the umask: no
    // default ACL above the copy widens or narrows it.
    std::optional<mode_t> exactUmask;
};

// The state of a copy into the folder: the umask is read once, and used only where no default ACL
// decides a new file's mode instead.
CopyState StartCopyState(int toFolder, int maxLevels) {
    CopyState state;
    state.maxLevels = maxLevels;
    const ssize_t defaultAcl = fgetxattr(toFolder, kDefaultAclAttribute, nullptr, 0);
    if (defaultAcl < 0 && (errno == ENODATA || errno == ENOTSUP))
        state.exactUmask = ProcessUmask();
    return state;
}

// True when a file made with the mode's permission bits needs no fchmod to have the mode.
bool MadeWithMode(const CopyState& state, mode_t mode) {
    return state.exactUmask && (mode & ~static_cast<mode_t>(0777)) == 0 && (mode & *state.exactUmask) == 0;
}

// Where in the copy an item is: its folder depth and its path relative to the top folder.
struct CopyAtDepth {
    int depth = 0;
    std::string relative;

    CopyAtDepth Inner(const std::string& name) const {
        return {depth + 1, relative.empty() ? name : relative + "/" + name};
    }
    // A folder at this depth receives its items.
    bool FillsFolder(const CopyState& state) const { return state.maxLevels == 0 || depth < state.maxLevels; }
};

// A further link of a file copied before: linked to that copy. False when it cannot be (the first copy
// is not there, too many links): the file is copied then.
bool LinkToEarlierCopy(const CopyState& state, const struct stat& info, int toFolder,
                       const std::string& toName) {
    if (info.st_nlink < 2 || !state.top.Valid())
        return false;
    const auto earlier = state.linked.find({info.st_dev, info.st_ino});
    return earlier != state.linked.end() &&
           linkat(state.top.Get(), earlier->second.c_str(), toFolder, toName.c_str(), 0) == 0;
}

Status CopyFileAt(CopyState& state, int fromFolder, const std::string& name, int toFolder,
                  const std::string& toName, const CopyAtDepth& at, const CopiedMode& mode) {
    UniqueFd from(openat(fromFolder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from.Valid())
        return Failed();
    struct stat info;
    if (fstat(from.Get(), &info) != 0)
        return Failed();
    if (!S_ISREG(info.st_mode))
        return ErrnoToOSErr(EINVAL); // replaced by something else meanwhile
    if (LinkToEarlierCopy(state, info, toFolder, toName))
        return err::kNoError;
    const bool newFileMode = mode.kind == CopiedMode::kNewFile;
    // A file copied as the item itself is made unnamed and named when complete: a copy cut short leaves
    // no half file. One in a copied folder gets its name at once: the folder is the copy's own, made
    // under a temporary name by the callers, and removed whole when the copy fails or its process ends.
    // Such a file takes its source's permissions as it is made, where the umask and no default ACL keep
    // them as they are.
    TemporaryFile unnamed;
    UniqueFd named;
    const bool inCopiedFolder = at.depth > 0;
    const bool madeWithMode = inCopiedFolder && MadeWithMode(state, info.st_mode & 07777);
    if (inCopiedFolder) {
        named =
            UniqueFd(openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            madeWithMode ? info.st_mode & 0777 : S_IRUSR | S_IWUSR));
        if (!named.Valid())
            return Failed();
    } else if (unnamed.Create(toFolder, "copy", newFileMode ? 0666 : S_IRUSR | S_IWUSR) != 0) {
        return Failed();
    }
    const int to = inCopiedFolder ? named.Get() : unnamed.Descriptor();
    VELL_RETURN_IF_ERROR(CopyFileData(from.Get(), to, info));
    // A file that gets a new file's or given permissions gets no ACL of its source either.
    const KeptAttributes attributes = CopyAttributes(from.Get(), to, mode.kind == CopiedMode::kSource);
    struct stat kept = info;
    kept.st_mode = ModeKeeping(attributes, info.st_mode);
    if (mode.kind == CopiedMode::kGiven)
        kept.st_mode = mode.given;
    if (newFileMode || (madeWithMode && kept.st_mode == info.st_mode)) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        futimens(to, times);
    } else {
        CopyModeAndDates(to, kept);
    }
    if (!inCopiedFolder)
        if (const int error = unnamed.Link(toName))
            return WriteErrorToOSErr(error);
    if (info.st_nlink > 1)
        state.linked.emplace(std::make_pair(info.st_dev, info.st_ino), at.relative);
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
    if (symlinkat(target.data(), toFolder, toName.c_str()) != 0)
        return Failed();
    // The link's own dates, as `cp -a` keeps them.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    utimensat(toFolder, toName.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return err::kNoError;
}

// FIFOs, sockets and devices are made anew, never opened, with their permissions and dates. A device
// in a copied folder that this user may not make is left out (as `cp -a` goes on without it), not a
// failure of the whole folder.
Status CopySpecialAt(int toFolder, const std::string& toName, const struct stat& info,
                     const CopyAtDepth& at) {
    if (mknodat(toFolder, toName.c_str(), (info.st_mode & S_IFMT) | S_IRUSR | S_IWUSR, info.st_rdev) != 0) {
        const bool device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
        return device && at.depth > 0 && (errno == EPERM || errno == EACCES) ? Status(err::kNoError)
                                                                             : Failed();
    }
    fchmodat(toFolder, toName.c_str(), info.st_mode & 07777, 0);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    utimensat(toFolder, toName.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return err::kNoError;
}

// A folder being copied: the source folder and its copy, open, and the names still to be copied.
struct CopiedFolder {
    WalkFolder from;
    WalkFolder to;
    CopyAtDepth at;
    std::vector<std::string> names;
    size_t next = 0;
};

// Copies the item; a folder is made and put on the folders being copied, its items left to the walk.
Status StartCopyAt(CopyState& state, std::deque<CopiedFolder>& folders, WalkFolder& fromFolder,
                   const std::string& name, WalkFolder& toFolder, const std::string& toName,
                   const CopyAtDepth& at, const CopiedMode& mode) {
    struct stat info;
    if (fstatat(fromFolder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (S_ISREG(info.st_mode))
        return CopyFileAt(state, fromFolder.Get(), name, toFolder.Get(), toName, at, mode);
    if (S_ISLNK(info.st_mode))
        return CopyLinkAt(fromFolder.Get(), name, toFolder.Get(), toName, info);
    if (!S_ISDIR(info.st_mode))
        return CopySpecialAt(toFolder.Get(), toName, info, at);
    if (at.depth >= kMaxTreeDepth)
        return TreeTooDeep();
    CopiedFolder& folder = folders.emplace_back();
    folder.at = at;
    if (const int error = folder.from.Enter(fromFolder, name))
        return WriteErrorToOSErr(error);
    if (mkdirat(toFolder.Get(), toName.c_str(), 0700) != 0)
        return Failed();
    if (at.depth == 0)
        state.madeTop = true;
    if (const int error = folder.to.Enter(toFolder, toName))
        return WriteErrorToOSErr(error);
    if (at.depth == 0)
        state.top = UniqueFd(fcntl(folder.to.Get(), F_DUPFD_CLOEXEC, 0));
    if (at.FillsFolder(state) && !ListFolderNames(folder.from.Get(), folder.names))
        return Failed();
    return err::kNoError;
}

// A folder whose items are all copied gets its source's attributes, permissions and dates.
Status FinishCopiedFolder(CopiedFolder& folder) {
    int error = folder.to.Leave();
    if (error == 0)
        error = folder.from.Leave();
    if (error != 0)
        return WriteErrorToOSErr(error);
    struct stat kept = folder.from.Info();
    kept.st_mode = ModeKeeping(CopyAttributes(folder.from.Get(), folder.to.Get(), true), kept.st_mode);
    CopyModeAndDates(folder.to.Get(), kept);
    return err::kNoError;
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

// A folder being checked or emptied, open, with its name in the folder above and the names still to
// be gone through.
struct WalkedFolder {
    WalkFolder folder;
    std::string name;
    std::vector<std::string> names;
    size_t next = 0;
};

// Leaves the walk's folders from the deepest up, each opening again what it closed.
void LeaveAll(std::deque<WalkedFolder>& folders) {
    while (!folders.empty())
        folders.pop_back();
}

// Checks the item; a folder is put on the folders being checked, its items left to the walk.
Status StartCheckAt(std::deque<WalkedFolder>& folders, WalkFolder& folder, const std::string& name,
                    bool unlockFolders) {
    struct stat info;
    if (fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (!S_ISDIR(info.st_mode))
        return err::kNoError;
    if (IsMountRootAt(folder.Get(), name))
        return ErrnoToOSErr(EBUSY);
    if (folders.size() >= static_cast<size_t>(kMaxTreeDepth))
        return TreeTooDeep();
    WalkedFolder& inner = folders.emplace_back();
    if (const int error = inner.folder.Enter(folder, name))
        return WriteErrorToOSErr(error);
    if (!ListFolderNames(inner.folder.Get(), inner.names))
        return Failed();
    if (!inner.names.empty() && !MayChangeFolder(inner.folder.Get())) {
        int saved = errno;
        if (!unlockFolders || !MayUnlockFolder(inner.folder.Get()))
            return ErrnoToOSErr(saved);
    }
    return err::kNoError;
}

// Goes through the tree of the item `name` in `holder`, depth first, up to the first failure: `start`
// takes each item (a folder it puts on the walk's folders with the names of its items), and `finish`
// each folder, by the folder above it and its name, once its items are all gone through and the walk
// has left it.
template <typename Start, typename Finish>
Status WalkItem(WalkFolder& holder, const std::string& name, Start start, Finish finish) {
    std::deque<WalkedFolder> folders;
    Status status = start(folders, holder, name);
    while (status.ok() && !folders.empty()) {
        WalkedFolder& inner = folders.back();
        if (inner.next < inner.names.size()) {
            status = start(folders, inner.folder, inner.names[inner.next++]);
            continue;
        }
        WalkFolder& above = folders.size() > 1 ? folders[folders.size() - 2].folder : holder;
        const std::string left = inner.name;
        if (const int error = inner.folder.Leave()) {
            status = WriteErrorToOSErr(error);
            break;
        }
        folders.pop_back();
        status = finish(above, left);
    }
    LeaveAll(folders);
    return status;
}

Status CheckRemovableAt(WalkFolder& holder, const std::string& name, bool unlockFolders) {
    return WalkItem(
        holder, name,
        [unlockFolders](std::deque<WalkedFolder>& folders, WalkFolder& folder, const std::string& item) {
            return StartCheckAt(folders, folder, item, unlockFolders);
        },
        [](WalkFolder&, const std::string&) { return Status(err::kNoError); });
}

// What a removal does to the folders it empties.
enum class Folders {
    AsTheyAre,
    Unlocked,     // a folder without its owner's write permission gets it before it is emptied
    MadeWritable, // a copy of our own: its read-only folders are opened up to be emptied
};

// Removes the item; a folder is put on the folders being emptied, its items left to the walk.
Status StartRemoveAt(std::deque<WalkedFolder>& folders, WalkFolder& folder, const std::string& name,
                     Folders mode) {
    struct stat info;
    if (fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed();
    if (!S_ISDIR(info.st_mode))
        return unlinkat(folder.Get(), name.c_str(), 0) == 0 ? err::kNoError : Failed();
    if (IsMountRootAt(folder.Get(), name))
        return ErrnoToOSErr(EBUSY); // a mount point: never removed into (checked again: it may be new)
    if (folders.size() >= static_cast<size_t>(kMaxTreeDepth))
        return TreeTooDeep();
    if (mode == Folders::MadeWritable)
        fchmodat(folder.Get(), name.c_str(), S_IRWXU, 0);
    WalkedFolder& inner = folders.emplace_back();
    inner.name = name;
    if (const int error = inner.folder.Enter(folder, name))
        return WriteErrorToOSErr(error);
    const struct stat& opened = inner.folder.Info();
    if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino)
        return ErrnoToOSErr(EBUSY); // replaced meanwhile
    if (mode == Folders::Unlocked && (opened.st_mode & S_IRWXU) != S_IRWXU &&
        fchmod(inner.folder.Get(), (opened.st_mode & 07777) | S_IRWXU) != 0)
        return Failed();
    return ListFolderNames(inner.folder.Get(), inner.names) ? err::kNoError : Failed();
}

Status RemoveAt(WalkFolder& holder, const std::string& name, Folders mode) {
    return WalkItem(
        holder, name,
        [mode](std::deque<WalkedFolder>& folders, WalkFolder& folder, const std::string& item) {
            return StartRemoveAt(folders, folder, item, mode);
        },
        [](WalkFolder& above, const std::string& emptied) {
            return unlinkat(above.Get(), emptied.c_str(), AT_REMOVEDIR) == 0 ? Status(err::kNoError)
                                                                             : Failed();
        });
}

bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// One copy's length: at most 1 GiB, so that a 32-bit size_t never wraps a length of 4 GiB or more.
size_t CopyChunk(uint64_t left) {
    return static_cast<size_t>(std::min<uint64_t>(left, uint64_t(1) << 30));
}

} // namespace

UniqueFd OpenFolder(const std::string& path, bool noFollow) {
    return UniqueFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0)));
}

Status CopyItemAt(int fromFolder, const std::string& name, int toFolder, const std::string& toName,
                  int maxLevels, const CopiedMode& mode) {
    CopyState state = StartCopyState(toFolder, maxLevels);
    WalkFolder from(fromFolder);
    WalkFolder to(toFolder);
    std::deque<CopiedFolder> folders;
    Status status = StartCopyAt(state, folders, from, name, to, toName, CopyAtDepth{}, mode);
    while (status.ok() && !folders.empty()) {
        CopiedFolder& folder = folders.back();
        if (folder.next < folder.names.size()) {
            const std::string& entry = folder.names[folder.next++];
            status = StartCopyAt(state, folders, folder.from, entry, folder.to, entry, folder.at.Inner(entry),
                                 CopiedMode{});
            continue;
        }
        status = FinishCopiedFolder(folder);
        folders.pop_back();
    }
    // Left from the deepest up; a copy that failed is removed whole.
    while (!folders.empty())
        folders.pop_back();
    state.top.Reset();
    if (!status.ok() && state.madeTop)
        (void)RemoveCopyAt(toFolder, toName);
    return status;
}

Status CopyFileBytes(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t length) {
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    uint64_t left = length;
    while (left > 0) {
        const ssize_t copied =
            RetryOnEintr([&] { return copy_file_range(from, &in, to, &out, CopyChunk(left), 0); });
        if (copied > 0) {
            left -= static_cast<uint64_t>(copied);
            continue;
        }
        if (copied == 0)
            return Status(err::kIOError, "the file ended early"); // it shrank meanwhile
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
            return Failed();
        break; // these two files are copied through a buffer
    }
    std::unique_ptr<uint8_t[]> buffer;
    if (left > 0)
        buffer = std::make_unique_for_overwrite<uint8_t[]>(kCopyBufferSize);
    while (left > 0) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, kCopyBufferSize));
        const std::span<uint8_t> bytes(buffer.get(), piece);
        const IoOutcome read = PreadAll(from, bytes, static_cast<uint64_t>(in));
        if (read.error != 0)
            return WriteErrorToOSErr(read.error);
        if (read.done != piece)
            return Status(err::kIOError, "the file ended early");
        if (const IoOutcome written = PwriteAll(to, bytes, static_cast<uint64_t>(out)); written.error != 0)
            return WriteErrorToOSErr(written.error);
        in += static_cast<off_t>(piece);
        out += static_cast<off_t>(piece);
        left -= piece;
    }
    return Status::Ok();
}

Status RemoveItemAt(int folder, const std::string& name, bool unlockFolders) {
    if (Status status = CheckRemovableItemAt(folder, name, unlockFolders); !status.ok())
        return status;
    WalkFolder holder(folder);
    return RemoveAt(holder, name, unlockFolders ? Folders::Unlocked : Folders::AsTheyAre);
}

Status RemoveCopyAt(int folder, const std::string& name) {
    WalkFolder holder(folder);
    return RemoveAt(holder, name, Folders::MadeWritable);
}

Status CheckRemovableItemAt(int folder, const std::string& name, bool unlockFolders) {
    if (!MayChangeFolder(folder))
        return Failed();
    WalkFolder holder(folder);
    return CheckRemovableAt(holder, name, unlockFolders);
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
    std::string name;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = TemporaryItemName(purpose);
        struct stat info;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            break;
    }
    return name;
}

void RemoveStaleTemporariesAt(int folder) {
    for (const StaleItem& item : StaleTemporaryItems(folder)) {
        if (item.purpose == kJournalPurpose)
            continue;
        if (S_ISDIR(item.info.st_mode))
            (void)RemoveCopyAt(folder, item.name);
        else
            unlinkat(folder, item.name.c_str(), 0);
    }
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

} // namespace vell::files
