#include "media/framework/temporary_items.h"

#include "base/file_access.h"
#include "base/unique_fd.h"
#include "media/framework/temporary_items_platform.h"

#include <cerrno>

namespace vell::media {

// Windows' files carry no mark of the process that reserved them.
int ReserveTemporaryFile(const std::string& path) {
    const UniqueFd fd(OpenPath(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    return fd.Valid() ? 0 : errno;
}

// Without a process's mark an abandoned file cannot be told from a running agent's: all stay.
void RemoveAbandonedTemporaryFiles(int) {}

} // namespace vell::media
