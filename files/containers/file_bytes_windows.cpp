// The Windows form of the whole-file reads and writes (files/containers/file_bytes.h), over the system's
// file functions. A write creates a temporary file in the target's folder (created new, never opened
// over an existing item) and flushes it. A new file is then renamed to the target's name with MoveFileEx,
// which refuses a name taken in the meantime. An existing file is replaced with ReplaceFile, so that the
// file in its place keeps its identity: creation time, short name, object ID, security, attributes,
// encryption, compression and named streams. A read-only file or a folder is never replaced.
#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "platform/windows/file_operations.h"
#include "platform/windows/file_system.h"
#include "platform/windows/unique_handle.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>

namespace vell {
namespace {

using windows::UniqueHandle;

constexpr int kTemporaryNameTries = 32;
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

// A new, empty file of a name no other item has in the folder, to be renamed later.
struct TemporaryFile {
    UniqueHandle handle;
    std::wstring path;
};

std::optional<TemporaryFile> CreateTemporaryFile(const std::wstring& folder, DWORD attributes,
                                                 Status& status) {
    std::random_device random;
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        const std::wstring path = ChildPath(folder, L".vellarion-" + std::to_wstring(GetCurrentProcessId()) +
                                                        L"-" + std::to_wstring(random()) + L".tmp");
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    attributes | FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return TemporaryFile{UniqueHandle(handle), path};
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            status = LastErrorStatus();
            return std::nullopt;
        }
    }
    status = err::kDuplicateName;
    return std::nullopt;
}

bool IsUnreplaceable(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kUnreplaceableAttributes) != 0;
}

bool IsNameTaken(DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// A placement that failed with the system's error, the temporary removed.
WriteOutcome Discard(const std::wstring& temporary, DWORD error) {
    DeleteFileW(temporary.c_str());
    return {windows::StatusOfSystemError(error), WriteStage::kReplace};
}

// Puts the temporary in the place of the existing target with ReplaceFile. When the target is gone
// afterwards (it vanished before the replace, or the replace removed it and could not move the new file
// in), the temporary takes the free name; should that fail after the replace removed the target, the
// temporary stays, as the only copy of the data.
WriteOutcome ReplaceExisting(const std::wstring& temporary, const std::wstring& target) {
    if (IsUnreplaceable(GetFileAttributesW(target.c_str())))
        return Discard(temporary, ERROR_ACCESS_DENIED);
    if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr))
        return {};
    const DWORD error = GetLastError();
    const bool targetLost =
        error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
    if (!targetLost && error != ERROR_FILE_NOT_FOUND)
        return Discard(temporary, error); // the target is as it was
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    if (targetLost)
        return {windows::StatusOfSystemError(error), WriteStage::kReplace};
    return Discard(temporary, GetLastError());
}

// Puts the finished temporary in the target's place: under a free name by a rename, over an existing
// file (when replace is set) with ReplaceExisting. The target is looked at again here, since it may
// have appeared, vanished or changed while the temporary was written.
WriteOutcome PlaceTemporary(const std::wstring& temporary, const std::wstring& target, bool replace) {
    if (replace && GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ReplaceExisting(temporary, target);
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD error = GetLastError();
    if (!IsNameTaken(error))
        return Discard(temporary, error);
    if (replace)
        return ReplaceExisting(temporary, target);
    DeleteFileW(temporary.c_str());
    return {err::kDuplicateName, WriteStage::kExisting};
}

} // namespace

Status ReadFileToBuffer(const std::string& path, ByteBuffer& buffer, FileReadLimit limit) {
    Result<std::wstring> wide = windows::WidePathAnyLength(path);
    if (!wide)
        return wide.status();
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
        return LastErrorStatus();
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
            const Status failure = LastErrorStatus();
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
    if (!windows::IsFolder(*folder)) {
        const int32_t status = windows::PathStatus(*folder);
        return {status != 0 ? status : err::kFolderNotFound, WriteStage::kCreate};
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

    Status status;
    std::optional<TemporaryFile> temporary = CreateTemporaryFile(*folder, kept, status);
    if (!temporary)
        return {status, WriteStage::kCreate};
    auto fail = [&](Status failure, WriteStage stage) {
        temporary->handle.reset();
        DeleteFileW(temporary->path.c_str());
        return WriteOutcome{failure, stage};
    };

    HandleWriter writer(temporary->handle.get());
    if (Status written = writeContents(writer); !written.ok())
        return fail(written, WriteStage::kWrite);
    if (!FlushFileBuffers(temporary->handle.get()))
        return fail(LastErrorStatus(), WriteStage::kWrite);
    if (!CloseHandle(temporary->handle.release()))
        return fail(LastErrorStatus(), WriteStage::kWrite);

    return PlaceTemporary(temporary->path, target, replace);
}

} // namespace vell
