// The Windows form of the whole-file reads and writes (files/containers/file_bytes.h), over the system's
// file functions. A write creates a temporary file in the target's folder (created new, never opened
// over an existing item), flushes it and renames it over the target with MoveFileEx.
#include "files/containers/file_bytes.h"

#include "base/error_codes.h"
#include "windows/file_operations.h"
#include "windows/file_system.h"
#include "windows/unique_handle.h"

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
// The attributes a replaced file hands on to the file that takes its place.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

} // namespace

Status ReadFileToBuffer(const std::string& path, ByteBuffer& buffer, uint64_t maxSize) {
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
    if (size > maxSize)
        return err::kMemoryFull;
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
    // A replaced file hands its hidden and system marks on; a new one gets none.
    const DWORD kept = exists && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0 ? existing & kKeptAttributes : 0;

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

    // Without replace the rename fails on a name that appeared in the meantime.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary->path.c_str(), target.c_str(), flags)) {
        const DWORD error = GetLastError();
        const bool appeared = !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
        const Status failure = appeared ? Status(err::kDuplicateName) : windows::StatusOfSystemError(error);
        return fail(failure, appeared ? WriteStage::kExisting : WriteStage::kReplace);
    }
    return {};
}

} // namespace vell
