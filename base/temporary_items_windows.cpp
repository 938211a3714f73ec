#include "base/temporary_items.h"

#include "base/file_access.h"
#include "base/file_errors.h"

#include <windows.h>

#include <cerrno>

namespace vell {
namespace {

// Makes the folder when missing; refuses a link (a reparse point) or an item that is no folder. The
// user's temporary folder is the user's own, and what is made in it inherits its access.
Status EnsureOwnFolder(const std::wstring& path) {
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return Status(err::kIOError, "Could not make the temporary-items folder.");
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Status(err::kFileNotFound, "Could not find the temporary-items folder.");
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Status(err::kNotAFolder,
                      "The temporary-items folder is not a folder: " + Utf8Path(path).value_or("?"));
    return Status::Ok();
}

// The user's temporary folder, without its closing separator.
std::optional<std::wstring> UserTemporaryFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD units = GetTempPathW(MAX_PATH + 1, folder);
    if (units == 0 || units > MAX_PATH)
        return std::nullopt;
    std::wstring path(folder, units);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

} // namespace

// Windows has no descriptors of folders to tidy through: nothing is opened.
UniqueFd OpenExistingTemporaryItemsFolder() {
    return UniqueFd();
}

Result<std::string> TemporaryItemsFolder() {
    const std::optional<std::wstring> temporary = UserTemporaryFolder();
    if (!temporary)
        return Status(err::kFileNotFound, "The system names no temporary folder.");
    const std::wstring own = *temporary + L"\\Vellarion";
    VELL_RETURN_IF_ERROR(EnsureOwnFolder(own));
    const std::wstring folder = own + L"\\TemporaryItems";
    VELL_RETURN_IF_ERROR(EnsureOwnFolder(folder));
    std::optional<std::string> utf8 = Utf8Path(folder);
    if (!utf8)
        return Status(err::kFileNotFound, "The temporary folder's path is not Unicode text.");
    return *utf8;
}

} // namespace vell
