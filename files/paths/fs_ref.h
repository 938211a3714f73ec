// File-system references and aliases on this platform. A reference is the canonical absolute path of an
// existing item (its links resolved); an alias record names its target by such a path, and an alias
// file is a symbolic link.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <string>

namespace vell::files {

struct FSRef {
    std::string path; // canonical, absolute
};

struct AliasRecord {
    std::string targetPath; // canonical, absolute, when the alias was made
};

// ref := the reference of the item at the path; the errno status (-43 for a missing item) otherwise.
Status MakeFSRef(const std::string& path, FSRef& ref);

// ref := the reference of the alias's target, resolved now (without asking anyone); its status
// otherwise.
Status ResolveAlias(const AliasRecord& alias, FSRef& ref);

} // namespace vell::files
