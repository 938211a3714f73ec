#include "media/framework/output_file.h"

#include "base/file_access.h"
#include "base/file_errors.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <random>

namespace vell::media {
namespace {

constexpr int kTemporaryNameTries = 32;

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

Status LastErrorStatus() {
    return Status(FileErrorFromErrno(ErrnoOfSystemError(GetLastError())));
}

// The folder part of a Windows path, "." for a bare name.
std::wstring FolderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return L".";
    // "C:\\name" lies in the root "C:\\", not in "C:" (the drive's current folder).
    return separator > 0 && path[separator - 1] != L':' ? path.substr(0, separator)
                                                        : path.substr(0, separator + 1);
}

} // namespace

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() {
    if (temporary_.Valid())
        temporary_.Reset();
    if (!temporaryPath_.empty())
        DeleteFileW(temporaryPath_.c_str());
    temporaryPath_.clear();
}

Status OutputFile::Open(const std::string& target, InLockedFolder locked, EmptyTarget) {
    Discard();
    inPlace_.Reset();
    const std::optional<std::wstring> wide = WidePath(target);
    if (!wide || wide->empty())
        return Status(err::kFileNotFound);
    targetPath_ = *wide;
    const DWORD attributes = GetFileAttributesW(targetPath_.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Status(err::kNotAFile);
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Status(err::kWritePermissionError);
    struct stat old {};
    replacesData_ = exists && StatPath(target, old) == 0 && old.st_size > 0;

    // A new name in the target's folder; the system's generator picks it.
    std::random_device random;
    const std::wstring folder = FolderOf(targetPath_);
    const std::wstring prefix = folder + (folder.back() == L'\\' ? L"" : L"\\") + L".vellarion-" +
                                std::to_wstring(GetCurrentProcessId()) + L"-";
    int error = EEXIST;
    for (int i = 0; i < kTemporaryNameTries && error == EEXIST; ++i) {
        const std::wstring path = prefix + std::to_wstring(random()) + L".tmp";
        const int fd = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            temporary_.Reset(fd);
            temporaryPath_ = path;
            return Status::Ok();
        }
        error = errno;
    }
    // A folder the user may not write: the target itself, emptied, where the caller allows it.
    if (error == EACCES && exists && locked == InLockedFolder::kWriteInPlace) {
        const int fd = OpenPath(target, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return Status(FileErrorFromErrno(errno));
        inPlace_.Reset(fd);
        return Status::Ok();
    }
    return Status(error == EEXIST ? err::kDuplicateName : FileErrorFromErrno(error));
}

Status OutputFile::Commit() {
    if (inPlace_.Valid()) {
        if (close(inPlace_.Release()) != 0)
            return Status(FileErrorFromErrno(errno));
        return Status::Ok();
    }
    if (!temporary_.Valid())
        return Status(err::kParamError);
    // A file that replaces data is on the disk before it takes the place, so a crash leaves one or the
    // other.
    if (replacesData_ && _commit(temporary_.Get()) != 0) {
        const int error = errno;
        Discard();
        return Status(FileErrorFromErrno(error));
    }
    if (close(temporary_.Release()) != 0) {
        const int error = errno;
        Discard();
        return Status(FileErrorFromErrno(error));
    }
    // The target is looked at again: it may have appeared or gone while the file was written.
    const DWORD attributes = GetFileAttributesW(targetPath_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        Discard();
        return Status(err::kWritePermissionError);
    }
    const bool placed =
        attributes != INVALID_FILE_ATTRIBUTES
            ? ReplaceFileW(targetPath_.c_str(), temporaryPath_.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
                  // Gone in between: the free name is taken by a rename.
                  (GetLastError() == ERROR_FILE_NOT_FOUND &&
                   MoveFileExW(temporaryPath_.c_str(), targetPath_.c_str(), MOVEFILE_WRITE_THROUGH))
            : MoveFileExW(temporaryPath_.c_str(), targetPath_.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!placed) {
        const Status status = LastErrorStatus();
        Discard();
        return status;
    }
    temporaryPath_.clear();
    return Status::Ok();
}

} // namespace vell::media
