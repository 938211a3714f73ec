#include "media/movies/file_system_copy.h"

#include "base/error_codes.h"
#include "base/file_access.h"
#include "files/operations/file_manager.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>

namespace vell::movies {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The path without separators at its end, a drive's root ("C:\") kept whole.
std::string WithoutClosingSeparators(std::string path) {
    while (path.size() > 3 && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

std::string NameOf(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The status of a missing item is -50; other failures keep their own.
Status StatItem(const std::string& path, struct stat& info) {
    if (LinkStatPath(path, info) == 0)
        return err::kNoError;
    return errno == ENOENT ? Status(err::kParamError) : Status(err::kIOError);
}

// Whether the item lies in the folder or is the folder, by the final paths; Windows' names are compared
// without regard to case.
bool IsInFolder(const std::string& item, const std::string& folder) {
    const std::optional<std::wstring> wideItem = WidePath(item);
    const std::optional<std::wstring> wideFolder = WidePath(WithoutClosingSeparators(folder));
    if (!wideItem || !wideFolder || wideItem->size() < wideFolder->size())
        return false;
    const auto same = [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); };
    if (!std::equal(wideFolder->begin(), wideFolder->end(), wideItem->begin(), same))
        return false;
    return wideItem->size() == wideFolder->size() || (*wideItem)[wideFolder->size()] == L'\\' ||
           wideFolder->back() == L'\\';
}

} // namespace

Result<std::string> CopyFileSystemItem(const FileSystemCopy& copy) {
    struct stat source;
    struct stat destination;
    VELL_RETURN_IF_ERROR(StatItem(copy.source, source));
    VELL_RETURN_IF_ERROR(StatItem(copy.destinationFolder, destination));
    if (S_ISLNK(destination.st_mode) && StatPath(copy.destinationFolder, destination) != 0)
        return Status(err::kParamError); // a link to nothing
    if (!S_ISDIR(destination.st_mode))
        return Status(err::kNotAFolder);
    if (S_ISDIR(source.st_mode)) {
        // A folder copied into itself or below itself would never end.
        const std::optional<std::string> destinationPath = RealPath(copy.destinationFolder);
        const std::optional<std::string> sourcePath = RealPath(copy.source);
        if (!destinationPath || !sourcePath)
            return Status(err::kParamError);
        if (IsInFolder(*destinationPath, *sourcePath))
            return Status(err::kCopyIntoItself);
    }
    std::string name = copy.newName ? *copy.newName : NameOf(WithoutClosingSeparators(copy.source));
    VELL_RETURN_IF_ERROR(files::FileManagerCopyItem(copy.source, copy.destinationFolder, true,
                                                    copy.duplicate == DuplicateAction::kReplace, &name,
                                                    copy.maxLevels));
    const std::string folder = WithoutClosingSeparators(copy.destinationFolder);
    return (IsSeparator(folder.back()) ? folder : folder + "\\") + name;
}

// The shell's delete removes a folder with its contents, and a link (a reparse point) itself.
Status DeleteFileSystemItem(const std::string& path) {
    const std::string item = WithoutClosingSeparators(path);
    if (item.size() < 3 || item[1] != ':' || item.size() == 3)
        return err::kParamError;
    return files::FileManagerRemoveItem(item);
}

} // namespace vell::movies
