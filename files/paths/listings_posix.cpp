// The Linux form of the listings: the folder read with readdir, the mounted volumes.
#include "files/paths/listings.h"

#include "files/paths/path_utilities.h"
#include "files/paths/volumes.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vell::files {
namespace {

constexpr size_t kDiskListSize = 500;           // bytes of the volume list, with its terminator
constexpr const char* kFolderMark = "\xC6\x92"; // "ƒ"

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

Status FolderListing(const std::string& path, bool listAll, std::string& text) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir)
        return ErrnoToOSErr(errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && IsValidUTF8(name))
            names.push_back(std::move(name));
        errno = 0;
    }
    if (errno != 0)
        return ErrnoToOSErr(errno);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat info;
        if (fstatat(dirfd(dir.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;               // gone meanwhile
            return ErrnoToOSErr(errno); // a folder that can be read but not searched, among others
        }
        bool folder = S_ISDIR(info.st_mode);
        bool invisible = name[0] == '.';
        bool alias = S_ISLNK(info.st_mode);
        if (!listAll && (folder || invisible || alias))
            continue;
        if (!text.empty())
            text += '\r';
        if (folder)
            text += kFolderMark;
        if (invisible)
            text += '~';
        if (alias)
            text += '^';
        text += name;
    }
    return err::kNoError;
}

std::optional<std::string> DiskListText() {
    std::optional<std::vector<Volume>> volumes = MountedVolumes();
    if (!volumes)
        return std::nullopt;
    std::string text;
    for (const Volume& volume : *volumes) {
        size_t needed = text.size() + (text.empty() ? 0 : 1) + volume.name.size();
        if (needed > kDiskListSize - 1)
            break; // only whole names: a cut name would name another volume
        if (!text.empty())
            text += '|';
        text += volume.name;
    }
    return text;
}

} // namespace vell::files
