// The names in an open folder.
#pragma once

#include <string>
#include <vector>

namespace vell {

// Appends the names in the open folder, without "." and "..", to names (the folder's descriptor is
// read through a copy, from its beginning). False, with errno set, when the folder cannot be read.
bool ListFolderNames(int folder, std::vector<std::string>& names);

} // namespace vell
