/*
 * Lists a folder's entries through a copy of the caller's descriptor, wrapped in a directory
 * stream that closes only that copy when it goes.
 */
#include "base/folder_names.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vell {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

bool ListFolderNames(int folder, std::vector<std::string>& names) {
    // closedir closes the descriptor the stream wraps, so the stream gets a copy and the caller's
    // descriptor stays open.
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(copy));
    if (!dir) {
        const int saved = errno;
        close(copy);
        errno = saved;
        return false;
    }
    rewinddir(dir.get()); // the copy shares its position with the folder's descriptor
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    // readdir answers null both at the end and on failure; errno, cleared before each call, tells
    // the two apart.
    return errno == 0;
}

} // namespace vell
