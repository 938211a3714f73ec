#include "base/file_place.h"

#include "base/io.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

constexpr int kMaxLinks = 40; // as many as the system's own path walk follows

void PushComponents(const std::string& path, std::deque<std::string>& pending) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

// A path that ends in "/" or "/." or "/.." names a folder, whatever its last name is.
bool NamesAFolder(const std::string& path) {
    if (path.empty() || path.back() == '/')
        return true;
    const size_t slash = path.rfind('/');
    const std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return last == "." || last == "..";
}

// A link in a sticky folder that neither the user nor the folder's owner made is not followed.
bool MayFollow(int folder, const struct stat& link) {
    struct stat holder {};
    if (fstat(folder, &holder) != 0)
        return false;
    if ((holder.st_mode & S_ISVTX) == 0)
        return true;
    return link.st_uid == geteuid() || link.st_uid == holder.st_uid;
}

int ReadLinkAt(int folder, const std::string& name, const struct stat& info, std::string& target) {
    std::vector<char> text(static_cast<size_t>(info.st_size) + 2);
    const ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
    if (length < 0)
        return errno;
    if (static_cast<size_t>(length) >= text.size() - 1)
        return EAGAIN; // the link changed while it was read
    target.assign(text.data(), static_cast<size_t>(length));
    return target.empty() ? ENOENT : 0;
}

std::string ParentPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string ChildPath(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

// The walk: `current` is the folder reached so far (opened for the *at calls only) and `currentPath`
// its path, which holds no link, so that ".." is its textual parent.
int Walk(const std::string& path, FinalLink finalLink, FilePlace& place) {
    if (NamesAFolder(path))
        return path.empty() ? ENOENT : EISDIR;
    std::string currentPath = "/";
    if (path[0] != '/') {
        std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
        if (!cwd)
            return errno;
        currentPath = cwd.get();
    }
    UniqueFd current(open(currentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.Valid())
        return errno;
    std::deque<std::string> pending;
    PushComponents(path, pending);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        const bool last = pending.empty();
        if (name == "..") {
            currentPath = ParentPath(currentPath);
            current = UniqueFd(openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!current.Valid())
                return errno;
            if (last)
                return EISDIR; // a link's text ended in ".."
            continue;
        }
        struct stat info {};
        if (fstatat(current.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                place.name = name;
                break;
            }
            return errno;
        }
        if (S_ISLNK(info.st_mode) && (!last || finalLink == FinalLink::kFollow)) {
            if (++links > kMaxLinks)
                return ELOOP;
            if (!MayFollow(current.Get(), info))
                return EACCES;
            std::string target;
            if (const int error = ReadLinkAt(current.Get(), name, info, target))
                return error;
            if (last && NamesAFolder(target))
                return EISDIR;
            if (target[0] == '/') {
                currentPath = "/";
                current = UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!current.Valid())
                    return errno;
            }
            PushComponents(target, pending);
            continue;
        }
        if (last) {
            place.name = name;
            break;
        }
        if (!S_ISDIR(info.st_mode))
            return ENOTDIR;
        // Not followed should it have become a link since it was looked at.
        UniqueFd next(openat(current.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid())
            return errno == ELOOP ? ENOTDIR : errno;
        current = std::move(next);
        currentPath = ChildPath(currentPath, name);
    }
    // The folder is opened for reading too where it may be (its listing and its sync need it).
    UniqueFd readable(openat(current.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    place.folder = readable.Valid() ? std::move(readable) : std::move(current);
    place.folderPath = std::move(currentPath);
    return 0;
}

} // namespace

int ResolveFilePlace(const std::string& path, FinalLink finalLink, FilePlace& place) {
    FilePlace resolved;
    if (const int error = Walk(path, finalLink, resolved))
        return error;
    place = std::move(resolved);
    return 0;
}

int ResolvePathForWriting(const std::string& path, std::string& resolved) {
    FilePlace place;
    if (const int error = ResolveFilePlace(path, FinalLink::kFollow, place))
        return error;
    resolved = ChildPath(place.folderPath, place.name);
    return 0;
}

int ResolveItemPlace(const std::string& path, FilePlace& place) {
    std::string item = path;
    while (item.size() > 1 && item.back() == '/')
        item.pop_back();
    FilePlace resolved;
    if (const int error = ResolveFilePlace(item, FinalLink::kReplace, resolved))
        return error;
    struct stat info {};
    if (fstatat(resolved.folder.Get(), resolved.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    place = std::move(resolved);
    return 0;
}

int ResolveFolderPlace(const std::string& path, UniqueFd& folder, std::string& folderPath) {
    // The folder is reached as the folder of an item in it; the item's name is never looked at.
    FilePlace place;
    if (const int error = ResolveFilePlace(path + "/-", FinalLink::kReplace, place))
        return error;
    folder = std::move(place.folder);
    folderPath = std::move(place.folderPath);
    return 0;
}

} // namespace vell

namespace vell {

bool IsReplaceable(const struct stat& item) {
    return S_ISREG(item.st_mode) || S_ISLNK(item.st_mode);
}

int OpenInFilePlace(const std::string& path, int flags, int mode) {
    const FinalLink finalLink = (flags & O_NOFOLLOW) != 0 ? FinalLink::kReplace : FinalLink::kFollow;
    FilePlace place;
    if (const int error = ResolveFilePlace(path, finalLink, place)) {
        errno = error;
        return -1;
    }
    struct stat item {};
    if (fstatat(place.folder.Get(), place.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0 &&
        !IsReplaceable(item)) {
        errno = EISDIR;
        return -1;
    }
    UniqueFd fd(RetryOnEintr([&] {
        return openat(place.folder.Get(), place.name.c_str(),
                      flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    }));
    if (!fd.Valid())
        return -1;
    if (fstat(fd.Get(), &item) != 0 || !S_ISREG(item.st_mode)) {
        errno = EISDIR; // replaced by something else since it was looked at
        return -1;
    }
    // The open never waits; what was asked of the descriptor is kept.
    if ((flags & O_NONBLOCK) == 0 && fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return -1;
    return fd.Release();
}

int RemoveInFilePlace(const std::string& path) {
    FilePlace place;
    if (const int error = ResolveFilePlace(path, FinalLink::kReplace, place)) {
        errno = error;
        return -1;
    }
    return unlinkat(place.folder.Get(), place.name.c_str(), 0);
}

} // namespace vell
