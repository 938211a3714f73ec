// The Windows forms of the platform pieces that the shared path code calls by their POSIX names.
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "windows/file_system.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

namespace vell {
namespace {

// A known folder's path as UTF-8; none when the system does not give it.
std::optional<std::string> KnownFolder(REFKNOWNFOLDERID folder) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
    std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
    if (FAILED(result) || path == nullptr)
        return std::nullopt;
    Result<std::string> utf8 = windows::Utf8FromWide(path);
    return utf8 ? std::optional<std::string>(*utf8) : std::nullopt;
}

} // namespace

// The drive of the Windows folder ("C:").
std::optional<std::string> GetBootVolumeName() {
    std::optional<std::string> folder = KnownFolder(FOLDERID_Windows);
    if (!folder || folder->size() < 2)
        return std::nullopt;
    return folder->substr(0, 2);
}

// The user's profile folder.
std::optional<std::string> GetHomeFolderPath() {
    return KnownFolder(FOLDERID_Profile);
}

// One trailing separator is removed; one is appended again when the text names an existing folder. A
// path too long for the system's classic buffer is not tested.
void AdjustTrailingSeparator(std::string& text, char separator) {
    if (!text.empty() && text.back() == separator)
        text.pop_back();
    Result<std::wstring> wide = windows::WidePath(text);
    if (wide && !wide->empty() && windows::IsFolder(*wide))
        text += separator;
}

} // namespace vell
