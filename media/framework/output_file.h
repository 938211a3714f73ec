// A new file written beside its target and renamed over it only when complete: until Commit the target
// keeps its old contents (or stays absent), and a discarded or failed file leaves nothing behind. The
// new file takes the old one's permission bits; a target the user may not write is refused (-61).
#pragma once

#include <string>

#include "base/status.h"
#include "base/unique_fd.h"

namespace vell::media {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Status Open(const std::string& target);
    int fd() const { return fd_.Get(); }
    // Closes and renames over the target (syncing first when it replaces a file that holds data).
    Status Commit();

private:
    void Discard();

    std::string target_;
    std::string temporary_;
    UniqueFd fd_;
    bool replacesData_ = false; // the target holds data that a crash must not lose
};

} // namespace vell::media
