// The Windows form of the whole-file reads and writes (files/containers/file_bytes.h), over the system's
// file functions. A write is a new file beside the target, flushed and put in the target's place
// (base/new_file_windows.h): a new file by a rename, which refuses a name taken in the meantime; an
// existing file with ReplaceFile, so that the file in its place keeps its identity: creation time, short
// name, object ID, security, attributes, encryption, compression and named streams. A read-only file or a
// folder is never replaced.
#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "base/file_access.h"
#include "base/new_file_windows.h"
#include "platform/windows/file_operations.h"
#include "platform/windows/file_system.h"
#include "platform/windows/unique_handle.h"

#include <windows.h>

#include <algorithm>

namespace vell::files {
namespace {

using windows::UniqueHandle;

// ReadFile and WriteFile take 32-bit counts.
constexpr uint64_t kPieceSize = uint64_t{1} << 30;
// The attributes a replaced file hands on to the file that takes its place. ReplaceFile hands them on
// too, but not every implementation of it does (Wine's only renames), so the temporary starts with them.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// The items a write never replaces: the user may not write a read-only file, and a folder is no file.
constexpr DWORD kUnreplaceableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;

Status LastErrorStatus() {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY)
        return err::kMemoryFull;
    return windows::StatusOfSystemError(error);
}

// A file that another process holds open without sharing, or locks, cannot be read: a permissions error,
// as the C library's opens answer it (EACCES) to the functions that read through them.
Status ReadErrorStatus() {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return err::kPermissionError;
    SetLastError(error);
    return LastErrorStatus();
}

std::wstring ChildPath(const std::wstring& folder, const std::wstring& name) {
    return !folder.empty() && folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

class HandleWriter final : public FileWriter {
public:
    explicit HandleWriter(HANDLE file) : file_(file) {}

    Status Write(const uint8_t* bytes, uint64_t size) override {
        while (size > 0) {
            const auto piece = static_cast<DWORD>(std::min(size, kPieceSize));
            DWORD written = 0;
            if (!WriteFile(file_, bytes, piece, &written, nullptr))
                return LastErrorStatus();
            if (written == 0)
                return err::kIOError;
            bytes += written;
            size -= written;
        }
        return Status::Ok();
    }

private:
    HANDLE file_;
};

bool IsUnreplaceable(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kUnreplaceableAttributes) != 0;
}

} // namespace

Status ReadFileToBuffer(const std::string& path, ByteBuffer& buffer, FileReadLimit limit) {
    Result<std::wstring> wide = windows::WidePathAnyLength(path);
    if (!wide)
        return wide.status();
    *wide = SystemPath(*wide);
    // Folders and devices are refused before they are opened; the open is checked again, in case the
    // item changed in between.
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastErrorStatus();
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return err::kNotAFile;
    UniqueHandle file(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return ReadErrorStatus();
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return err::kNotAFile;
    LARGE_INTEGER fileSize{};
    if (!GetFileSizeEx(file.get(), &fileSize))
        return LastErrorStatus();
    const auto size = static_cast<uint64_t>(fileSize.QuadPart);
    if (size > limit.maxSize)
        return limit.tooLarge;
    if (Status status = buffer.AllocateForOverwrite(size); !status.ok())
        return status;
    for (uint64_t done = 0; done < size;) {
        DWORD read = 0;
        const auto piece = static_cast<DWORD>(std::min(size - done, kPieceSize));
        if (!ReadFile(file.get(), buffer.Data() + done, piece, &read, nullptr)) {
            const Status failure = ReadErrorStatus();
            buffer.Free();
            return failure;
        }
        if (read == 0) { // the file is shorter than it was
            buffer.Free();
            return err::kIOError;
        }
        done += read;
    }
    return 0;
}

WriteOutcome WriteFileAtomically(const std::string& folderPath, const std::string& name,
                                 const std::function<Status(FileWriter& file)>& writeContents, bool replace) {
    Result<std::wstring> wideName = windows::WideFromUtf8(name);
    if (!wideName || !windows::IsItemName(*wideName))
        return {err::kBadName, WriteStage::kCreate};
    Result<std::wstring> folder = windows::WidePathAnyLength(folderPath);
    if (!folder)
        return {folder.status(), WriteStage::kCreate};
    *folder = SystemPath(*folder);
    if (!windows::IsFolder(*folder)) {
        const Status status = windows::PathStatus(*folder);
        return {status.ok() ? Status(err::kFolderNotFound) : status, WriteStage::kCreate};
    }

    const std::wstring target = ChildPath(*folder, *wideName);
    const DWORD existing = GetFileAttributesW(target.c_str());
    const bool exists = existing != INVALID_FILE_ATTRIBUTES;
    if (exists && !replace)
        return {err::kDuplicateName, WriteStage::kExisting};
    // Refused before anything is written; the check is made again when the file is put in place.
    if (exists && IsUnreplaceable(existing))
        return {windows::StatusOfSystemError(ERROR_ACCESS_DENIED), WriteStage::kReplace};
    // A replaced file hands its hidden and system marks on; a new one gets none.
    const DWORD kept = exists ? existing & kKeptAttributes : 0;

    NewFile temporary;
    if (const DWORD error = temporary.Open(target, kept); error != ERROR_SUCCESS)
        return {error == ERROR_FILE_EXISTS ? Status(err::kDuplicateName)
                                           : windows::StatusOfSystemError(error),
                WriteStage::kCreate};
    HandleWriter writer(temporary.Handle());
    if (Status written = writeContents(writer); !written.ok())
        return {written, WriteStage::kWrite};
    if (!FlushFileBuffers(temporary.Handle()))
        return {LastErrorStatus(), WriteStage::kWrite};

    const DWORD error = temporary.Commit(replace, false);
    if (error == ERROR_SUCCESS)
        return {};
    if (error == ERROR_FILE_EXISTS && !replace)
        return {err::kDuplicateName, WriteStage::kExisting};
    return {windows::StatusOfSystemError(error), WriteStage::kReplace};
}

} // namespace vell::files
