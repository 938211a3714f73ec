// The Windows form of the file-manager layer: the shell's file operations, shell links and the recycle
// bin of platform/windows/file_operations.h under the names the shared handlers call.
#include "files/operations/file_manager.h"

#include "base/error_codes.h"
#include "platform/windows/file_operations.h"
#include "platform/windows/file_system.h"

namespace vell::files {

bool IsProtectedItem(const std::string& path) {
    return windows::IsProtectedItem(path);
}

bool IsFolderItem(const std::string& path) {
    Result<std::wstring> wide = windows::WidePathAnyLength(path);
    return wide && windows::IsFolder(*wide);
}

Status FileManagerCopyItem(const std::string& source, const std::string& destFolder, bool destIsFolder,
                           bool replace, const std::string* newName, int maxLevels, CopyPermissions) {
    if (maxLevels != 0)
        return err::kNotImplemented; // the shell copies whole items only
    if (destIsFolder)
        return windows::FileManagerCopyItem(source, destFolder, replace, newName);
    // destFolder is the target itself: its folder and its name.
    std::string target = destFolder;
    while (target.size() > 3 && target.back() == '\\')
        target.pop_back();
    const size_t separator = target.rfind('\\');
    if (separator == std::string::npos)
        return err::kBadName;
    const std::string name = target.substr(separator + 1);
    return windows::FileManagerCopyItem(source, target.substr(0, separator), replace, &name);
}

Status FileManagerMoveItem(const std::string& item, const std::string& destFolder) {
    return windows::FileManagerMoveItem(item, destFolder);
}

Status FileManagerRenameItem(const std::string& item, const std::string& newName) {
    return windows::FileManagerRenameItem(item, newName);
}

Status FileManagerRemoveItem(const std::string& item) {
    return windows::FileManagerRemoveItem(item);
}

Status FileManagerTrashItem(const std::string& item) {
    return windows::FileManagerTrashItem(item);
}

Status FileManagerCreateDirectory(const std::string& folder, const std::string& name) {
    return windows::FileManagerCreateDirectory(folder, name);
}

Status FileManagerCreateAliasFile(const std::string& target, const std::string& aliasPath) {
    return windows::FileManagerCreateAliasFile(target, aliasPath);
}

} // namespace vell::files
