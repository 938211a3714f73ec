// The item information of the Windows tree: the Windows forms of file_system.h over the path's UTF-16
// form. Windows keeps no type and creator codes.
#include "files/operations/item_info.h"

#include "base/error_codes.h"
#include "windows/file_system.h"

namespace vell {

TypeCreator ReadTypeCreator(const std::string&) {
    return {};
}

Status WriteTypeCreator(const std::string&, TypeCreator) {
    return err::kNotImplemented;
}

Result<std::string> ItemInfoText(const std::string& path) {
    Result<std::wstring> wide = windows::WidePath(path);
    if (!wide)
        return wide.status();
    return windows::ItemInfoText(*wide);
}

Status FileManagerItemProperty(const std::string& path, int32_t property, HostData* result) {
    Result<std::wstring> wide = windows::WidePath(path);
    if (!wide)
        return wide.status();
    return Status(windows::FileManagerItemProperty(*wide, property, result));
}

} // namespace vell
