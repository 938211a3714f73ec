// The Windows form of opening an item: the shell's default verb, as a double-click would.
#include "files/operations/opener.h"

#include "platform/windows/file_operations.h"
#include "platform/windows/file_system.h"

namespace vell::files {

Status OpenWithOpener(const std::string& path) {
    Result<std::wstring> wide = windows::WidePathAnyLength(path);
    if (!wide)
        return wide.status();
    return windows::OpenItemWithShell(*wide);
}

} // namespace vell::files
