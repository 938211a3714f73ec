// A new file written beside its target and renamed over it only when complete: until Commit the target
// keeps its old contents (or stays absent), and a discarded or failed file leaves nothing behind, a
// process that ends half-way neither (base/new_file.h). The new file takes the old one's permission
// bits; a target the user may not write is refused (-61), and so is one reached through another user's
// link in a shared folder (-54, base/file_place.h).
//
// A file in a folder the user may not write has nothing beside it: when asked (a recording, which
// empties its target and writes it), an existing file the user may write is written in place instead,
// emptied at Open, keeping its identity; then a discarded file stays as far as it was written.
//
// An empty target has nothing to lose: when asked (a recording, so that what it wrote stays at the
// target should its process end before Commit), it is written in place the same way (POSIX only).
//
// A target that holds data keeps it until Commit; when asked (a recording, so that what it wrote is
// found should its process end before Commit), the new file beside it is named after it, "take.wav"
// written as "take (recording).wav" (or "take (recording 2).wav" ... when that is taken), and renamed
// over it at Commit (POSIX only; without a free name it stays unnamed).
//
// On Windows the new file is a temporary of its own name in the target's folder, which takes the free
// target's name by a rename or an existing target's place with ReplaceFile (which keeps the replaced
// file's identity: its creation time, security, attributes and named streams; base/new_file_windows.h);
// a read-only target is refused (-61).
#pragma once

#include <string>

#include <sys/stat.h>

#include "base/status.h"
#include "base/unique_fd.h"
#ifdef _WIN32
#include "base/new_file_windows.h"
#else
#include "base/new_file.h"
#endif

namespace vell::media {

class OutputFile {
public:
    enum class InLockedFolder { kRefuse, kWriteInPlace };
    enum class EmptyTarget { kReplace, kWriteInPlace };
    enum class TargetWithData { kUnnamedBeside, kNamedBeside };
    Status Open(const std::string& target, InLockedFolder locked = InLockedFolder::kRefuse,
                EmptyTarget empty = EmptyTarget::kReplace,
                TargetWithData withData = TargetWithData::kUnnamedBeside);
    // The name of the new file beside a target that holds data, until Commit ("" when it has none).
    const std::string& BesideName() const { return besideName_; }
    int fd() const { return inPlace_.Valid() ? inPlace_.Get() : Descriptor(); }
    // Renames over the target (syncing first when it replaces a file that holds data), or closes the
    // target written in place.
    Status Commit();

private:
#ifdef _WIN32
    int Descriptor() const {
        return file_.Descriptor();
    }

    NewFile file_;
#else
    int Descriptor() const {
        return file_.Descriptor();
    }
    // The target itself, emptied, when it is still the file `old` describes.
    Status OpenInPlace(const struct stat& old);

    NewFile file_;
#endif
    UniqueFd inPlace_;          // the target itself, when it is written in place
    bool replacesData_ = false; // the target holds data that a crash must not lose
    std::string besideName_;
};

} // namespace vell::media
