/*
 * Creates a file under a fresh temporary name beside the target, then gives it the target's name
 * by a rename, or by ReplaceFile over an existing file. Open sets target_ and temporaryPath_ and
 * wraps the created handle in a C descriptor. Commit flushes and closes that descriptor, then
 * renames the file or hands over to ReplaceExisting. Discard is the single cleanup path: an empty
 * temporaryPath_ means the file took its name, and kept_ means it must stay, and in both cases
 * nothing is deleted.
 */
#include "base/new_file_windows.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <random>
#include <type_traits>

namespace vell {
namespace {

// The header declares SystemError without windows.h; this ties it to DWORD, so GetLastError's
// codes pass through unchanged.
static_assert(std::is_same_v<SystemError, DWORD>);

// Only the random part of the name varies between tries; after this many taken names Open answers
// ERROR_FILE_EXISTS.
constexpr int kTemporaryNameTries = 32;
// The items a file never replaces: the user may not write a read-only file; a folder or a device is
// no file.
constexpr DWORD kUnreplaceableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

// The folder part of a Windows path with its separator ("" for a bare name).
std::wstring FolderPrefixOf(const std::wstring& path) {
    // Either separator counts: "C:\d/x.wav" gives "C:\d/".
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// The calls used here can report a taken name by either code, so both count.
bool IsNameTaken(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// A target whose attributes cannot be read is not refused here, and the replace itself decides.
bool IsUnreplaceable(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kUnreplaceableAttributes) != 0;
}

} // namespace

SystemError SystemReplaceFile(const wchar_t* replaced, const wchar_t* replacement) {
    if (ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return ERROR_SUCCESS;
    return GetLastError();
}

NewFile::~NewFile() {
    // A file that never took its name is deleted when the object goes.
    Discard();
}

void NewFile::Discard() {
    // The file is closed first, since it was opened shared with no one and could not be deleted
    // while open.
    file_.Reset();
    if (!temporaryPath_.empty() && !kept_)
        DeleteFileW(temporaryPath_.c_str());
}

void* NewFile::Handle() const {
    return file_.Valid() ? reinterpret_cast<HANDLE>(_get_osfhandle(file_.Get())) : INVALID_HANDLE_VALUE;
}

SystemError NewFile::Open(const std::wstring& target, unsigned long attributes) {
    // A second Open drops any earlier temporary file; a kept copy stays on the disk but is
    // forgotten here.
    Discard();
    temporaryPath_.clear();
    kept_ = false;
    target_ = target;
    const std::wstring prefix =
        FolderPrefixOf(target) + L".vellarion-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    std::random_device random;
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        const std::wstring path = prefix + std::to_wstring(random()) + L".tmp";
        // CREATE_NEW fails on any existing item rather than open it.
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    attributes | FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // A taken name tries another random number; any other error ends Open at once.
            if (IsNameTaken(GetLastError()))
                continue;
            return GetLastError();
        }
        // On success the descriptor owns the handle; on failure the handle is still ours, so it is
        // closed and the file removed.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(path.c_str());
            return ERROR_TOO_MANY_OPEN_FILES;
        }
        file_.Reset(fd);
        temporaryPath_ = path;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_EXISTS;
}

SystemError NewFile::Commit(bool replace, bool sync, ReplaceFileFunction replaceFile) {
    if (!file_.Valid())
        return ERROR_INVALID_HANDLE;
    // Every failure after this point goes through fail, which removes the temporary file.
    auto fail = [this](SystemError error) {
        Discard();
        return error;
    };
    // The flush goes through the handle while the descriptor still owns it.
    if (sync && !FlushFileBuffers(Handle()))
        return fail(GetLastError());
    // Release leaves file_ invalid, so a later Discard only deletes the file.
    if (close(file_.Release()) != 0)
        return fail(ERROR_WRITE_FAULT);

    // The target is looked at again here: it may have appeared, vanished or changed while the file was
    // written.
    if (replace && GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ReplaceExisting(replaceFile);
    // MOVEFILE_REPLACE_EXISTING is not given, so the rename fails on a taken name instead of
    // overwriting it.
    if (MoveFileExW(temporaryPath_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        temporaryPath_.clear();
        return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    // The name was taken after the attributes check, so the existing file is replaced after all.
    if (replace && IsNameTaken(error))
        return ReplaceExisting(replaceFile);
    // With replace false, a taken name answers ERROR_FILE_EXISTS whichever code reported it.
    return fail(IsNameTaken(error) ? ERROR_FILE_EXISTS : error);
}

SystemError NewFile::ReplaceExisting(ReplaceFileFunction replaceFile) {
    if (IsUnreplaceable(GetFileAttributesW(target_.c_str()))) {
        Discard();
        return ERROR_ACCESS_DENIED;
    }
    const SystemError error = replaceFile(target_.c_str(), temporaryPath_.c_str());
    if (error == ERROR_SUCCESS) {
        temporaryPath_.clear();
        return ERROR_SUCCESS;
    }
    // Either of these codes means the target's name is free, while the new file still has its
    // temporary name.
    const bool targetLost =
        error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
    // ERROR_FILE_NOT_FOUND means the target vanished before the replace, which also leaves the
    // name free.
    if (!targetLost && error != ERROR_FILE_NOT_FOUND) {
        Discard(); // the target is as it was
        return error;
    }
    // The target's name is free (it vanished before the replace, or the replace took it away).
    if (MoveFileExW(temporaryPath_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        temporaryPath_.clear();
        return ERROR_SUCCESS;
    }
    if (targetLost) {
        // temporaryPath_ stays set, so TemporaryPath names the copy, and Discard, including the
        // one in the destructor, leaves it.
        kept_ = true;
        return error;
    }
    // The error is read before Discard, whose calls could overwrite it.
    const DWORD moveError = GetLastError();
    Discard();
    return moveError;
}

} // namespace vell
