/*
 * Makes an FSRef hold the canonical absolute path that realpath gives, so the path must name an
 * existing item; an empty path fails before any call. An alias is resolved by its target path in
 * the same way.
 */
#include "files/fs_ref.h"

#include "files/file_status.h"
#include "files/path_utilities.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vell {

int32_t MakeFSRef(const std::string& path, FSRef& ref) {
    if (path.empty())
        return kFileParameterError;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return ErrnoToOSErr(errno);
    ref.path = real.get();
    return kFileOK;
}

int32_t ResolveAlias(const AliasRecord& alias, FSRef& ref) {
    return MakeFSRef(alias.targetPath, ref);
}

} // namespace vell
