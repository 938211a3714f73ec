// The body of Vell_CopyItem over the platform's file-manager layer: where the copy goes and under which
// name.
#include "files/operations/file_manager.h"

#include "base/error_codes.h"
#include "files/paths/path_writers.h"

#include <optional>

namespace vell::files {

Status CopyItemIntoFolder(const XFileSpec& source, const XFileSpec& dest, bool replace, bool keepExtension) {
    XFileSpec folder(dest);
    std::optional<std::string> newName;
    if (!FileSpecIsDirectory(dest)) {
        newName = FileSpecItemName(dest);
        FileSpecToParent(folder);
        if (!FileSpecIsDirectory(folder))
            return Status(err::kNotAFolder, "Destination directory must exist");
        if (keepExtension && newName->find('.') == std::string::npos) {
            std::string sourceName = FileSpecItemName(source);
            size_t dot = sourceName.rfind('.');
            if (dot != std::string::npos && dot > 0 && dot + 1 < sourceName.size())
                *newName += sourceName.substr(dot);
        }
    }
    std::string sourcePath, folderPath;
    if (Status status = FileSpecToNativePath(source, sourcePath); !status.ok())
        return status;
    if (Status status = FileSpecToNativePath(folder, folderPath); !status.ok())
        return status;
    // The copy an export makes is a new file of the user's, whatever the permissions of its source (a
    // temporary item is the user's alone).
    return FileManagerCopyItem(sourcePath, folderPath, true, replace, newName ? &*newName : nullptr, 0,
                               keepExtension ? CopyPermissions::kExport : CopyPermissions::kSource);
}

} // namespace vell::files
