// A new file written beside its target and renamed over it only when complete: until Commit the target
// keeps its old contents (or stays absent), and a discarded or failed file leaves nothing behind, a
// process that ends half-way neither (base/new_file.h). The new file takes the old one's permission
// bits; a target the user may not write is refused (-61), and so is one reached through another user's
// link in a shared folder (-54, base/file_place.h).
#pragma once

#include <string>

#include "base/new_file.h"
#include "base/status.h"

namespace vell::media {

class OutputFile {
public:
    Status Open(const std::string& target);
    int fd() const { return file_.Descriptor(); }
    // Renames over the target (syncing first when it replaces a file that holds data).
    Status Commit();

private:
    NewFile file_;
    bool replacesData_ = false; // the target holds data that a crash must not lose
};

} // namespace vell::media
