/*
 * Resolves an alias record by making a fresh reference from its stored target path.
 */
#include "files/paths/fs_ref.h"

namespace vell::files {

Status ResolveAlias(const AliasRecord& alias, FSRef& ref) {
    return MakeFSRef(alias.targetPath, ref);
}

} // namespace vell::files
