#include "media/framework/output_file.h"

#include "base/file_access.h"
#include "base/file_errors.h"

#include <windows.h>

#include <io.h>

#include <cerrno>

namespace vell::media {
namespace {

// The errno value of a failed placement's system error.
int ErrnoOfSystemError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

Status SystemErrorStatus(DWORD error) {
    return Status(FileErrorFromErrno(ErrnoOfSystemError(error)));
}

bool IsReadOnly(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

} // namespace

Status OutputFile::Open(const std::string& target, InLockedFolder locked, EmptyTarget, TargetWithData) {
    inPlace_.Reset();
    const std::optional<std::wstring> wide = SystemPath(target);
    if (!wide || wide->empty())
        return Status(err::kFileNotFound);
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Status(err::kNotAFile);
    if (IsReadOnly(attributes))
        return Status(err::kWritePermissionError);
    struct stat old {};
    replacesData_ = exists && StatPath(target, old) == 0 && old.st_size > 0;

    const DWORD error = file_.Open(*wide);
    if (error == ERROR_SUCCESS)
        return Status::Ok();
    // A folder the user may not write: the target itself, emptied, where the caller allows it.
    if (error == ERROR_ACCESS_DENIED && exists && locked == InLockedFolder::kWriteInPlace) {
        const int fd = OpenPath(target, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return Status(FileErrorFromErrno(errno));
        inPlace_.Reset(fd);
        return Status::Ok();
    }
    return error == ERROR_FILE_EXISTS ? Status(err::kDuplicateName) : SystemErrorStatus(error);
}

Status OutputFile::Commit() {
    if (inPlace_.Valid()) {
        if (close(inPlace_.Release()) != 0)
            return Status(FileErrorFromErrno(errno));
        return Status::Ok();
    }
    if (file_.Descriptor() < 0)
        return Status(err::kParamError);
    // A file that replaces data is on the disk before it takes the place, so a crash leaves one or the
    // other.
    const DWORD error = file_.Commit(true, replacesData_);
    if (error == ERROR_SUCCESS)
        return Status::Ok();
    // A target made read-only while the file was written is refused as at Open.
    if (error == ERROR_ACCESS_DENIED && IsReadOnly(GetFileAttributesW(file_.Target().c_str())))
        return Status(err::kWritePermissionError);
    return SystemErrorStatus(error);
}

} // namespace vell::media
