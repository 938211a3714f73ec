// The Windows form of the listings: the folder searched with the system's file search, the drive roots
// (file_system.h).
#include "files/paths/listings.h"

#include "base/error_codes.h"
#include "platform/windows/file_system.h"

namespace vell::files {

Status FolderListing(const std::string& path, bool listAll, std::string& text) {
    Result<std::wstring> wide = windows::WidePath(path);
    if (!wide)
        return wide.status();
    text = windows::FolderListing(*wide, listAll);
    return err::kNoError;
}

std::optional<std::string> DiskListText() {
    return windows::LogicalDrivesText();
}

} // namespace vell::files
