// The Windows form of file-system references: the full path of an existing item, as the system gives
// it (".", ".." and the separators resolved), read back through the Windows path parser.
#include "base/error_codes.h"
#include "files/paths/fs_ref.h"
#include "files/paths/path_parsers.h"
#include "files/paths/volumes.h"
#include "platform/windows/file_system.h"

namespace vell::files {

Status MakeFSRef(const std::string& path, FSRef& ref) {
    if (path.empty())
        return err::kParamError;
    Result<std::wstring> wide = windows::WidePathAnyLength(path);
    if (!wide)
        return wide.status();
    if (Status status = windows::PathStatus(*wide); !status.ok())
        return status;
    std::optional<std::string> full = RealPathOfItemOrFolder(path);
    if (!full)
        return err::kParamError;
    ref.path = *full;
    return err::kNoError;
}

Status FileSpecFromFSRef(XFileSpec& out, const FSRef& ref) {
    return FileSpecFromWindowsPath(out, ref.path.c_str());
}

} // namespace vell::files
