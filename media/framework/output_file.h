// A new file written beside its target and renamed over it only when complete: until Commit the target
// keeps its old contents (or stays absent), and a discarded or failed file leaves nothing behind. The
// new file takes the old one's permission bits; a target the user may not write is refused (-61).
//
// A file in a folder the user may not write has nothing beside it: when asked (a recording, which
// empties its target and writes it), an existing file the user may write is written in place instead,
// emptied at Open, keeping its identity; then a discarded file stays as far as it was written.
#pragma once

#include <string>

#include <sys/stat.h>

#include "base/status.h"
#include "base/unique_fd.h"

namespace vell::media {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    enum class InLockedFolder { kRefuse, kWriteInPlace };
    Status Open(const std::string& target, InLockedFolder locked = InLockedFolder::kRefuse);
    int fd() const { return fd_.Get(); }
    // Closes and renames over the target (syncing first when it replaces a file that holds data).
    Status Commit();

private:
    void Discard();
    // The target itself, emptied, when it is still the file `old` describes.
    Status OpenInPlace(const struct stat& old);

    std::string target_;
    std::string temporary_;
    UniqueFd fd_;
    bool replacesData_ = false; // the target holds data that a crash must not lose
    bool inPlace_ = false;      // the target itself is written
};

} // namespace vell::media
