// What Vell_ListFolder and Vell_ListDisks list, in each platform's form.
//
// Linux: a folder's items in bytewise order of their names (names that are not valid UTF-8 left out);
// invisible means a leading dot and an alias is a symbolic link. The volumes are the mounted volumes'
// names, the boot volume first, joined by "|" in at most 499 bytes.
// Windows: a folder's items in the system's order (lines at most 260 characters); invisible means the
// hidden attribute and an alias is a name ending in ".lnk". The volumes are the drive roots ("C:\|D:\"),
// at most 100 characters.
#pragma once

#include "base/status.h"

#include <optional>
#include <string>

namespace vell::files {

// text := the folder's lines, carriage returns between them: with listAll every item, its name marked
// "ƒ" (folder), "~" (invisible) and "^" (alias) in that order; without, only the plain visible files.
// Linux answers the errno status of a folder that cannot be read; Windows lists nothing for it.
Status FolderListing(const std::string& path, bool listAll, std::string& text);

// The volumes joined by "|", whole names only; none when the system does not give them.
std::optional<std::string> DiskListText();

} // namespace vell::files
