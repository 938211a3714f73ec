/*
 * Makes the user's private temporary folder and reserves scratch files in an open folder.
 * TemporaryItemsFolder builds $TMPDIR/vellarion-<uid>/TemporaryItems, making the outer folder
 * first and then the inner one. Each level is checked to be a real folder owned by the effective
 * user. CreateScratchFile retries fresh names until an exclusive create succeeds.
 */
#include "files/temporary_items.h"

#include "base/error_codes.h"
#include "files/file_tree.h"
#include "files/path_utilities.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

// Each collision costs one attempt; after this many the call gives up with kDuplicateName.
constexpr int kScratchNameAttempts = 16;

// The folder at path, made with mode 0700 when missing; it must be the user's own folder, not a link.
Status OwnFolder(const std::string& path) {
    // EEXIST is accepted because an existing folder is checked next instead of being made.
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return ErrnoToOSErr(errno);
    struct stat info {};
    // lstat, not stat: a link reports itself rather than its target, so a link in place of the
    // folder fails S_ISDIR and is refused.
    if (lstat(path.c_str(), &info) != 0)
        return ErrnoToOSErr(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return Status(err::kPermissionError, path + " is not a folder of this user's");
    return Status::Ok();
}

} // namespace

Result<std::string> TemporaryItemsFolder() {
    const char* setting = std::getenv("TMPDIR");
    // A relative or unset TMPDIR falls back to "/tmp".
    std::string base = setting != nullptr && setting[0] == '/' ? setting : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // Example: TMPDIR "/tmp/" and uid 501: the trailing "/" is trimmed, giving
    // "/tmp/vellarion-501"; a base of "/" gives "/vellarion-501".
    const std::string own = (base == "/" ? "" : base) + "/vellarion-" + std::to_string(geteuid());
    VELL_RETURN_IF_ERROR(OwnFolder(own));
    const std::string folder = own + "/TemporaryItems";
    VELL_RETURN_IF_ERROR(OwnFolder(folder));
    return folder;
}

Result<ScratchFile> CreateScratchFile(int folder, const char* purpose) {
    for (int attempt = 0; attempt < kScratchNameAttempts; ++attempt) {
        std::string name = TemporaryNameIn(folder, purpose);
        // O_EXCL with O_NOFOLLOW makes the call fail instead of opening an item that already
        // exists, link or not, so each name given out belongs to a new file.
        UniqueFd fd(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           S_IRUSR | S_IWUSR));
        if (fd.Valid())
            return ScratchFile{std::move(fd), std::move(name)};
        // Any error other than a name collision ends the attempts at once.
        if (errno != EEXIST)
            return Status(ErrnoToOSErr(errno));
    }
    return Status(err::kDuplicateName);
}

} // namespace vell
