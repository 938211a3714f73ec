/*
 * Keeps a process-wide table that maps 16-bit numbers to owned open-file handles, and fixed-size
 * references that hold a path. FileRefTableCreate must run before adding or opening; until then
 * those calls answer a parameter error. FileRefTableDestroy drops the table together with every
 * handle it holds. PathToFSRef and CreateNewFile fill a reference from a path. OpenFileRef opens
 * the path in a reference and registers its handle, and WriteFileRef and CloseFileRef then take
 * that handle's number.
 */
#include "platform/windows/file_refs.h"

#include "base/error_codes.h"
#include "platform/windows/file_operations.h"
#include "platform/windows/file_system.h"

#include <algorithm>
#include <memory>
#include <string>

namespace vell::windows {
namespace {

// Every number but -1.
constexpr size_t kUsableNumbers = 65536 - 1;

// The table is a function-local static, built on first use, and stays null until
// FileRefTableCreate.
std::unique_ptr<FileRefTable>& ProcessTable() {
    static std::unique_ptr<FileRefTable> table;
    return table;
}

Status LastError() {
    return Status(static_cast<int32_t>(GetLastError()));
}

// The addition goes through uint16_t, so the wrap is defined and never a signed overflow.
int16_t Following(int16_t number) {
    return static_cast<int16_t>(static_cast<uint16_t>(number) + 1u); // 32767 wraps to -32768
}

// The path ends at the first NUL, or at kFileRefUnits when the buffer holds none.
std::wstring_view PathOf(const WinFileRef& ref) {
    return std::wstring_view(ref.path, std::find(ref.path, ref.path + kFileRefUnits, L'\0') - ref.path);
}

// Puts the path into the zero-filled reference; -2110 when it does not fit with its NUL.
Status SetPath(WinFileRef& ref, std::wstring_view path) {
    // The whole buffer is cleared first, so a path that is too long leaves the reference empty
    // rather than holding the old path.
    std::fill(std::begin(ref.path), std::end(ref.path), L'\0');
    if (path.size() >= kFileRefUnits)
        return err::kPathTooLong;
    std::copy(path.begin(), path.end(), ref.path);
    return Status();
}

} // namespace

// Numbers are handed out in rising order from next_, wrapping past 32767, and any number still in
// the table is passed over. A candidate of -1 or 0 is moved on by one, with next_ kept one past
// it: when next_ is 0, the candidate becomes 1 and next_ becomes 2.
Result<int16_t> FileRefTable::NextNumber() {
    if (files_.size() >= kUsableNumbers)
        return Status(err::kTooManyFilesOpen);
    for (;;) {
        int16_t candidate = next_;
        next_ = Following(next_);
        if (candidate == -1 || candidate == 0) {
            candidate = Following(candidate);
            next_ = Following(next_);
        }
        if (!files_.contains(candidate))
            return candidate;
    }
}

// The handle moves into the table only when a number is found; otherwise it goes out of scope with
// the parameter.
Result<int16_t> FileRefTable::Add(UniqueHandle handle) {
    Result<int16_t> number = NextNumber();
    if (number)
        files_.emplace(*number, std::move(handle));
    return number;
}

HANDLE FileRefTable::Find(int16_t number) const {
    auto found = files_.find(number);
    return found != files_.end() ? found->second.get() : nullptr;
}

// Erasing the entry destroys its UniqueHandle. The result is false for a number that is not in the
// table.
bool FileRefTable::Close(int16_t number) {
    return files_.erase(number) > 0;
}

void FileRefTableCreate() {
    ProcessTable() = std::make_unique<FileRefTable>();
}

void FileRefTableDestroy() {
    ProcessTable().reset();
}

Result<int16_t> FileRefTableAdd(UniqueHandle handle) {
    if (!ProcessTable())
        return Status(err::kParamError);
    return ProcessTable()->Add(std::move(handle));
}

Result<int16_t> FileRefTableNextNumber() {
    if (!ProcessTable())
        return Status(err::kParamError);
    return ProcessTable()->NextNumber();
}

// Both outputs are reset first, so every failure leaves isFolder false and the reference empty.
// Text that is not UTF-8 reports file-not-found.
Status PathToFSRef(const char* utf8Path, WinFileRef* ref, bool* isFolder) {
    if (isFolder != nullptr)
        *isFolder = false;
    if (ref != nullptr)
        (void)SetPath(*ref, {});
    if (utf8Path == nullptr || ref == nullptr)
        return err::kParamError;
    if (*utf8Path == '\0')
        return err::kParamError;
    Result<std::wstring> path = WideFromUtf8(utf8Path);
    if (!path)
        return err::kFileNotFound;
    if (path->size() >= kFileRefUnits)
        return err::kPathTooLong;
    const DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError();
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder's path gains a trailing backslash after the length check. A folder path one unit
    // under the limit therefore still fails, in SetPath.
    if (folder && path->back() != L'\\')
        *path += L'\\';
    VELL_RETURN_IF_ERROR(SetPath(*ref, *path));
    if (isFolder != nullptr)
        *isFolder = folder;
    return Status();
}

// CREATE_NEW fails when the name is taken. The reference then names the existing file and the
// duplicate-name status is returned.
Status CreateNewFile(const WinFileRef& folder, std::wstring_view name, WinFileRef* file) {
    if (file == nullptr)
        return err::kParamError;
    // The name is one item in the folder: a separator or ".." would create the file elsewhere.
    if (!IsItemName(name))
        return err::kBadName;
    std::wstring path(PathOf(folder));
    if (path.empty())
        return err::kParamError;
    if (path.back() != L'\\')
        path += L'\\';
    path += name;
    if (path.size() >= kFileRefUnits)
        return err::kPathTooLong;
    UniqueHandle created(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (created.get() == INVALID_HANDLE_VALUE) {
        // release() keeps the owner from acting on INVALID_HANDLE_VALUE.
        created.release();
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return Status(static_cast<int32_t>(error));
        VELL_RETURN_IF_ERROR(SetPath(*file, path));
        return err::kDuplicateName;
    }
    return SetPath(*file, path);
}

Status OpenFileRef(const WinFileRef& file, int8_t permission, int16_t* number) {
    if (number == nullptr || !ProcessTable())
        return err::kParamError;
    // Permission 2 or 32 opens for writing only, 3 or 4 for both, and any other value for reading.
    // Only 4 lets others read and write the file while it is open.
    DWORD access = GENERIC_READ;
    if (permission == 2 || permission == 32)
        access = GENERIC_WRITE;
    else if (permission == 3 || permission == 4)
        access = GENERIC_READ | GENERIC_WRITE;
    const DWORD sharing = permission == 4 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const std::wstring path(PathOf(file));
    HANDLE opened =
        CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return LastError();
    // From here the handle has an owner, so a full table does not leave it open and unregistered.
    Result<int16_t> added = ProcessTable()->Add(UniqueHandle(opened));
    if (!added)
        return added.status();
    *number = *added;
    return Status();
}

// The low two bits of positionMode choose where to write: 0 and 3 write at the current position,
// and 1 writes at offset from the start and then restores the old position. Mode 2 is refused.
Status WriteFileRef(int16_t number, uint16_t positionMode, int64_t offset, uint32_t count, const void* data,
                    uint32_t* written) {
    if (written != nullptr)
        *written = 0;
    HANDLE file = ProcessTable() ? ProcessTable()->Find(number) : nullptr;
    if (file == nullptr)
        return Status(ERROR_INVALID_HANDLE);
    const unsigned mode = positionMode & 3u;
    if (mode == 2 || (data == nullptr && count > 0))
        return err::kParamError;
    LARGE_INTEGER saved{};
    if (mode == 1) {
        LARGE_INTEGER target{};
        target.QuadPart = offset;
        if (!SetFilePointerEx(file, LARGE_INTEGER{}, &saved, FILE_CURRENT))
            return LastError();
        if (!SetFilePointerEx(file, target, nullptr, FILE_BEGIN)) {
            Status status = LastError();
            // A failed seek puts the pointer back before the error is reported.
            SetFilePointerEx(file, saved, nullptr, FILE_BEGIN);
            return status;
        }
    }
    DWORD done = 0;
    const DWORD error = WriteFile(file, data, count, &done, nullptr) ? ERROR_SUCCESS : GetLastError();
    // written reports the bytes written even when the write fails.
    if (written != nullptr)
        *written = done;
    if (mode == 1)
        SetFilePointerEx(file, saved, nullptr, FILE_BEGIN);
    return Status(static_cast<int16_t>(error & 0xFFFF));
}

// An unknown number, or a missing table, gives a parameter error.
Status CloseFileRef(int16_t number) {
    if (!ProcessTable() || !ProcessTable()->Close(number))
        return err::kParamError;
    return Status();
}

// The file is deleted by its stored path; the number table is not consulted.
Status DeleteFileObject(const WinFileRef& file) {
    const std::wstring path(PathOf(file));
    return DeleteFileW(path.c_str()) ? Status() : LastError();
}

} // namespace vell::windows
