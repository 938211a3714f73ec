/*
 * Reserves temporary files on POSIX and removes abandoned ones. Reservation creates the file with
 * O_EXCL and writes the reserving process's id into an extended attribute. The cleanup scans a
 * folder for empty "temp-" files owned by this user whose marked process no longer runs. A file
 * that carries no mark is kept.
 */
#include "media/framework/temporary_items.h"

#include "base/file_place.h"
#include "base/folder_names.h"
#include "base/new_file.h"
#include "base/unique_fd.h"
#include "media/framework/temporary_items_platform.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vell::media {
namespace {

constexpr const char* kWriterAttribute = "user.vellarion.writer";
constexpr std::string_view kTemporaryPrefix = "temp-";

// The process that reserved the empty file and has not filled it; 0 when it carries none.
pid_t ReservingProcess(int file) {
    // The last byte stays zero because the read is limited to 23 bytes.
    char text[24] = {};
    const ssize_t length = fgetxattr(file, kWriterAttribute, text, sizeof text - 1);
    long process = 0;
    // A missing attribute, an empty one, or text that does not begin with a number all give 0,
    // which the cleanup keeps.
    if (length <= 0 || std::from_chars(text, text + length, process).ec != std::errc())
        return 0;
    return static_cast<pid_t>(process);
}

} // namespace

int ReserveTemporaryFile(const std::string& path) {
    // O_EXCL makes the create fail with EEXIST when the name is taken, and O_NOFOLLOW refuses a
    // link placed at the name.
    const UniqueFd fd(OpenInFilePlace(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!fd.Valid())
        return errno;
    // The contents replace the file when complete, and the mark goes with it.
    const std::string process = std::to_string(getpid());
    (void)fsetxattr(fd.Get(), kWriterAttribute, process.data(), process.size(), 0);
    return 0;
}

void RemoveAbandonedTemporaryFiles(int folder) {
    std::vector<std::string> names;
    if (!ListFolderNames(folder, names))
        return;
    for (const std::string& name : names) {
        if (std::string_view(name).substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
            continue;
        // O_NONBLOCK keeps the open from waiting when the name is a FIFO.
        const UniqueFd file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        // Skips anything that is not a regular file, belongs to another user, or already has
        // contents.
        if (!file.Valid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid() || info.st_size != 0)
            continue;
        const pid_t process = ReservingProcess(file.Get());
        // Only a positive, marked process id that no longer runs lets the file be removed.
        if (process > 0 && !ProcessRuns(process))
            unlinkat(folder, name.c_str(), 0);
    }
}

} // namespace vell::media
