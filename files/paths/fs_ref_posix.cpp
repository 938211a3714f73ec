// The POSIX form of file-system references: the real path of an existing item.
#include "files/paths/fs_ref.h"

#include "base/error_codes.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_utilities.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vell::files {

Status MakeFSRef(const std::string& path, FSRef& ref) {
    if (path.empty())
        return err::kParamError;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return ErrnoToOSErr(errno);
    ref.path = real.get();
    return err::kNoError;
}

Status FileSpecFromFSRef(XFileSpec& out, const FSRef& ref) {
    return FileSpecFromPOSIXPath(out, ref.path.c_str());
}

} // namespace vell::files
