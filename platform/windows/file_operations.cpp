#include "platform/windows/file_operations.h"

#include "base/error_codes.h"
#include "platform/windows/com.h"
#include "platform/windows/file_system.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <optional>
#include <random>

namespace vell::windows {
namespace {

// The shell's buffers hold 301 characters: a path of 300 or more does not fit with its NUL.
constexpr size_t kShellPathUnits = 300;

constexpr FILEOP_FLAGS kCopyFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
constexpr FILEOP_FLAGS kQuietFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;

Status LastError() {
    return Status(static_cast<int32_t>(GetLastError()));
}

// An item's path in UTF-16 without a trailing "\" (a drive root keeps its own).
Result<std::wstring> ItemPath(const std::string& utf8) {
    if (utf8.empty())
        return Status(err::kParamError);
    Result<std::wstring> wide = WidePathAnyLength(utf8);
    if (!wide)
        return wide.status();
    std::wstring path = *wide;
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    if (path.size() >= kShellPathUnits)
        return Status(err::kPathTooLong);
    return path;
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t separator = path.rfind(L'\\');
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::wstring NameOf(const std::wstring& path) {
    const size_t separator = path.rfind(L'\\');
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

Result<std::wstring> ChildPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
    if (path.size() >= kShellPathUnits)
        return Status(err::kPathTooLong);
    return path;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The absolute form of a path without a trailing "\"; none when the system cannot give it.
std::optional<std::wstring> FullPath(const std::wstring& path) {
    const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (units == 0)
        return std::nullopt;
    std::wstring full(units, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), units, full.data(), nullptr);
    if (written == 0 || written >= units)
        return std::nullopt;
    full.resize(written);
    while (!full.empty() && full.back() == L'\\')
        full.pop_back();
    return full;
}

// True when the path is the folder or lies in it (both absolute, without trailing separators).
bool IsInFolder(const std::wstring& path, const std::wstring& folder) {
    if (path.size() < folder.size() || !SameText(path.substr(0, folder.size()), folder))
        return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\';
}

std::optional<std::wstring> FullPathOfUtf8(const std::optional<std::string>& utf8) {
    if (!utf8)
        return std::nullopt;
    Result<std::wstring> wide = WidePathAnyLength(*utf8);
    return wide ? FullPath(*wide) : std::nullopt;
}

// Whether both paths name one item (the same file on the same volume, however it is spelled).
bool SameItem(const std::wstring& a, const std::wstring& b) {
    auto identity = [](const std::wstring& path) -> std::optional<BY_HANDLE_FILE_INFORMATION> {
        HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool read = GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        return read ? std::optional(info) : std::nullopt;
    };
    std::optional<BY_HANDLE_FILE_INFORMATION> first = identity(a), second = identity(b);
    return first && second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
           first->nFileIndexHigh == second->nFileIndexHigh && first->nFileIndexLow == second->nFileIndexLow;
}

// One operation of the shell on one item (and its target), without an owner window.
Status ShellOperation(UINT operation, const std::wstring& from, const std::wstring* to, FILEOP_FLAGS flags) {
    std::wstring source = from + L'\0'; // the list ends in a double NUL; c_str() adds the second
    std::wstring target = to != nullptr ? *to + L'\0' : std::wstring();
    SHFILEOPSTRUCTW request{};
    request.wFunc = operation;
    request.pFrom = source.c_str();
    request.pTo = to != nullptr ? target.c_str() : nullptr;
    request.fFlags = flags;
    const int result = SHFileOperationW(&request);
    if (result != 0)
        return Status(static_cast<int32_t>(result));
    return request.fAnyOperationsAborted ? Status(err::kUserCanceled) : Status();
}

// Deletes an item for good, whatever it is; what cannot be deleted stays.
void RemoveQuietly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        (void)ShellOperation(FO_DELETE, path, nullptr, kQuietFlags);
        return;
    }
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    DeleteFileW(path.c_str());
}

// A name for an item of our own in a folder, that no one else picks.
Result<std::wstring> TemporaryPathIn(const std::wstring& folder, const wchar_t* purpose) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Result<std::wstring> path =
            ChildPath(folder, std::wstring(L".vell-") + purpose + L"-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(random()));
        if (!path || GetFileAttributesW(path->c_str()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
    return Status(err::kDuplicateName);
}

// Whether the copy holds every item of the source, each file at its size: the shell may skip an item it
// cannot read and still answer success.
bool IsCompleteCopy(const std::wstring& source, const std::wstring& copy) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from(source), to(copy);
    if (!fs::is_directory(from, error))
        return fs::file_size(from, error) == fs::file_size(to, error) && !error;
    fs::recursive_directory_iterator entries(from, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const fs::path copied = to / fs::relative(entries->path(), from, error);
        if (entries->is_directory(error)
                ? !fs::is_directory(copied, error)
                : fs::file_size(entries->path(), error) != fs::file_size(copied, error))
            return false;
    }
    return !error;
}

// Puts the finished copy in the target's place; an item being replaced is set aside until the copy has
// its place, and put back when it cannot get it.
Status PlaceCopy(const std::wstring& copy, const std::wstring& target, bool targetExists) {
    if (!targetExists) {
        if (MoveFileExW(copy.c_str(), target.c_str(), 0))
            return Status();
        const DWORD error = GetLastError();
        RemoveQuietly(copy);
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                   ? Status(err::kCopyTargetExists)
                   : Status(static_cast<int32_t>(error));
    }
    Result<std::wstring> aside = TemporaryPathIn(FolderOf(target), L"replaced");
    if (!aside) {
        RemoveQuietly(copy);
        return aside.status();
    }
    if (!MoveFileExW(target.c_str(), aside->c_str(), 0)) {
        Status status = LastError();
        RemoveQuietly(copy);
        return status;
    }
    if (!MoveFileExW(copy.c_str(), target.c_str(), 0)) {
        Status status = LastError();
        MoveFileExW(aside->c_str(), target.c_str(), 0);
        RemoveQuietly(copy);
        return status;
    }
    RemoveQuietly(*aside);
    return Status();
}

// The folder exists and is one: 0, -1407, or the system's error.
Status CheckFolder(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Status() : Status(err::kNotAFolder);
}

// A folder's copy or move into itself or a folder it holds would never end.
bool IntoItself(const std::wstring& item, DWORD attributes, const std::wstring& folder) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    std::optional<std::wstring> fullItem = FullPath(item), fullFolder = FullPath(folder);
    return fullItem && fullFolder && IsInFolder(*fullFolder, *fullItem);
}

// The item of the given name in the destination folder of a copy or move, once the folder is one, the
// source exists and the move or copy would not go into the source itself.
Result<std::wstring> TransferTarget(const std::wstring& from, const std::wstring& folder,
                                    const std::wstring& name) {
    if (Status status = CheckFolder(folder); !status.ok())
        return status;
    const DWORD attributes = GetFileAttributesW(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError();
    if (IntoItself(from, attributes, folder))
        return Status(err::kParamError);
    return ChildPath(folder, name);
}

bool IsProtectedPath(const std::wstring& path) {
    std::optional<std::wstring> full = FullPath(path);
    if (!full || full->size() <= 2)
        return true; // a drive ("C:") or nothing
    wchar_t volume[MAX_PATH + 1] = {};
    if (GetVolumePathNameW(full->c_str(), volume, MAX_PATH)) {
        std::wstring root = volume;
        while (!root.empty() && root.back() == L'\\')
            root.pop_back();
        if (SameText(root, *full))
            return true; // a drive root or a mounted volume
    }
    wchar_t windowsFolder[MAX_PATH + 1] = {};
    const UINT units = GetWindowsDirectoryW(windowsFolder, MAX_PATH);
    if (units > 0 && units < MAX_PATH) {
        std::optional<std::wstring> system = FullPath(windowsFolder);
        if (system && SameText(*system, *full))
            return true;
    }
    // The profile folder and every folder that holds it.
    if (std::optional<std::wstring> profile = FullPathOfUtf8(ProfileFolderPath()))
        if (IsInFolder(*profile, *full))
            return true;
    return false;
}

Status DeleteItemOrFolder(const std::string& item, bool toRecycleBin) {
    Result<std::wstring> path = ItemPath(item);
    if (!path)
        return path.status();
    if (IsProtectedPath(*path))
        return err::kPermissionError;
    const DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError();
    // A file for the recycle bin goes through the shell as a folder does: deleting it would lose it.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || toRecycleBin)
        return ShellOperation(FO_DELETE, *path, nullptr,
                              toRecycleBin ? kQuietFlags | FOF_ALLOWUNDO : kQuietFlags);
    if (!DeleteFileW(path->c_str()))
        return Status(static_cast<int32_t>(GetLastError() & 0xFFFF));
    return Status();
}

Status CreateShortcut(const std::wstring& target, const std::wstring& link, const std::wstring& description) {
    ComScope com;
    IShellLinkW* created = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&created));
    if (FAILED(result))
        return Status(static_cast<int32_t>(result));
    ComPtr<IShellLinkW> shellLink(created);
    shellLink->SetPath(target.c_str());
    shellLink->SetDescription(description.c_str());
    IPersistFile* file = nullptr;
    result = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(result))
        return Status(static_cast<int32_t>(result));
    ComPtr<IPersistFile> persist(file);
    result = persist->Save(link.c_str(), TRUE);
    return FAILED(result) ? Status(static_cast<int32_t>(result)) : Status();
}

} // namespace

bool IsItemName(std::wstring_view name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:") == std::wstring_view::npos &&
           name.find(L'\0') == std::wstring_view::npos;
}

bool IsProtectedItem(const std::string& path) {
    Result<std::wstring> wide = WidePathAnyLength(path);
    return !wide || IsProtectedPath(*wide); // what names no item is not touched
}

Status FileManagerCopyItem(const std::string& source, const std::string& destFolder, bool replace,
                           const std::string* newName) {
    Result<std::wstring> from = ItemPath(source);
    Result<std::wstring> folder = ItemPath(destFolder);
    if (!from || !folder)
        return !from ? from.status() : folder.status();
    std::wstring name = NameOf(*from);
    if (newName != nullptr) {
        Result<std::wstring> wide = WidePathAnyLength(*newName);
        if (!wide)
            return wide.status();
        name = *wide;
    }
    if (!IsItemName(name))
        return err::kBadName;
    Result<std::wstring> target = TransferTarget(*from, *folder, name);
    if (!target)
        return target.status();
    const bool targetExists = GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES;
    if (targetExists) {
        // The copy onto the source itself would delete the source: it is refused like any taken name.
        if (!replace || SameItem(*from, *target))
            return Status(err::kCopyTargetExists);
        if (IsProtectedPath(*target))
            return err::kPermissionError;
    }
    Result<std::wstring> copy = TemporaryPathIn(*folder, L"copy");
    if (!copy)
        return copy.status();
    Status status = ShellOperation(FO_COPY, *from, &*copy, kCopyFlags);
    if (status.ok() && !IsCompleteCopy(*from, *copy))
        status = err::kIOError;
    if (!status.ok()) {
        RemoveQuietly(*copy);
        return status;
    }
    return PlaceCopy(*copy, *target, targetExists);
}

Status FileManagerMoveItem(const std::string& item, const std::string& destFolder) {
    Result<std::wstring> from = ItemPath(item);
    Result<std::wstring> folder = ItemPath(destFolder);
    if (!from || !folder)
        return !from ? from.status() : folder.status();
    Result<std::wstring> target = TransferTarget(*from, *folder, NameOf(*from));
    if (!target)
        return target.status();
    // The shell would replace a taken name without asking.
    if (GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kDuplicateName;
    return ShellOperation(FO_MOVE, *from, &*folder, kQuietFlags);
}

Status FileManagerRenameItem(const std::string& item, const std::string& newName) {
    Result<std::wstring> name = WidePathAnyLength(newName);
    if (!name || !IsItemName(*name))
        return err::kBadName;
    Result<std::wstring> from = ItemPath(item);
    if (!from)
        return from.status();
    if (NameOf(*from) == *name)
        return Status();
    Result<std::wstring> target = ChildPath(FolderOf(*from), *name);
    if (!target)
        return target.status();
    // Another item of that name is not replaced. The item itself under another case of its name goes
    // through a temporary name, since the shell and some file systems take the new name for a taken one.
    if (GetFileAttributesW(target->c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (!SameItem(*from, *target))
            return Status(err::kRenameTargetExists);
        Result<std::wstring> between = TemporaryPathIn(FolderOf(*from), L"rename");
        if (!between)
            return between.status();
        if (!MoveFileExW(from->c_str(), between->c_str(), 0))
            return LastError();
        if (MoveFileExW(between->c_str(), target->c_str(), 0))
            return Status();
        Status status = LastError();
        MoveFileExW(between->c_str(), from->c_str(), 0);
        return status;
    }
    return ShellOperation(FO_RENAME, *from, &*target, kQuietFlags);
}

Status FileManagerCreateDirectory(const std::string& parent, const std::string& name) {
    Result<std::wstring> wideName = WidePathAnyLength(name);
    if (!wideName || !IsItemName(*wideName))
        return err::kBadName;
    Result<std::wstring> folder = ItemPath(parent);
    if (!folder)
        return folder.status();
    Result<std::wstring> path = ChildPath(*folder, *wideName);
    if (!path)
        return path.status();
    return CreateDirectoryW(path->c_str(), nullptr) ? Status() : LastError();
}

Status FileManagerRemoveItem(const std::string& item) {
    return DeleteItemOrFolder(item, false);
}

Status FileManagerTrashItem(const std::string& item) {
    return DeleteItemOrFolder(item, true);
}

Status FileManagerCreateAliasFile(const std::string& target, const std::string& linkPath) {
    Result<std::wstring> wideTarget = WidePathAnyLength(target);
    Result<std::wstring> link = ItemPath(linkPath);
    if (!wideTarget || !link)
        return !wideTarget ? wideTarget.status() : link.status();
    const std::wstring name = NameOf(*link);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || !SameText(name.substr(dot + 1, 3), L"lnk"))
        *link += L".LNK";
    if (link->size() >= kShellPathUnits)
        return err::kPathTooLong;
    // Saving would overwrite an existing file.
    if (GetFileAttributesW(link->c_str()) != INVALID_FILE_ATTRIBUTES)
        return err::kDuplicateName;
    return CreateShortcut(*wideTarget, *link, L"");
}

Status OpenItemWithShell(const std::wstring& path) {
    if (path.empty())
        return err::kParamError; // the shell would open a folder of its own choice
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    request.lpFile = path.c_str();
    request.nShow = SW_SHOWNORMAL;
    ComScope com; // the shell's handlers may be COM objects
    const bool started = ShellExecuteExW(&request);
    if (!started || reinterpret_cast<INT_PTR>(request.hInstApp) <= 32)
        return err::kDiskFull; // the file manager's code for an item the shell cannot open
    return Status();
}

} // namespace vell::windows
