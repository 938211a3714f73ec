// The platform's part of the media code's temporary files (temporary_items.h).
#pragma once

#include <string>

namespace vell::media {

// Creates the empty file at the path, failing when it exists (no link followed), and marks it with this
// process's id where the file system keeps marks. 0 or an errno value (EEXIST: the name is taken).
int ReserveTemporaryFile(const std::string& path);

} // namespace vell::media
