/*
 * Turns errno values into the file-manager codes of err, and builds the Status of a failed write
 * with a marker sentence that MetFileSizeLimit finds again later.
 */
#include "base/file_errors.h"

#include "base/error_codes.h"

#include <cerrno>
#include <string>

namespace vell {

int32_t FileErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return err::kNoError;
    case ENOENT:
        return err::kFileNotFound;
    case EACCES:
    case EPERM:
        return err::kPermissionError;
    case EROFS:
        return err::kVolumeLocked;
    case ENOSPC:
#ifdef EDQUOT // a quota is a POSIX system's
    case EDQUOT:
#endif
        return err::kDiskFull;
    case EEXIST:
        return err::kDuplicateName;
    case EISDIR:
        return err::kNotAFile;
    case ENOTDIR:
        return err::kNotAFolder;
    case ENAMETOOLONG:
        return err::kNameTooLong;
    case ENOMEM:
        return err::kMemoryFull;
    case EBUSY:
    case ETXTBSY:
        return err::kFileBusy;
    default:
        // Any value not listed above, EFBIG among them, gives kIOError.
        return err::kIOError;
    }
}

Status WriteError(int error, std::string_view what) {
    // A short write with no errno value still fails, as kIOError.
    const int32_t code = error == 0 ? err::kIOError : FileErrorFromErrno(error);
    if (code == err::kDiskFull)
        return Status(code);
    if (error == EFBIG)
        return Status(code, std::string(what) + " " + std::string(kFileSizeLimitSentence));
    return Status(code, std::string(what));
}

bool MetFileSizeLimit(const Status& failure) {
    return std::string_view(failure.message()).ends_with(kFileSizeLimitSentence);
}

} // namespace vell
