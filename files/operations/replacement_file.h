// Replacing a file without ever losing it: the new contents go into a temporary file in the target's
// folder, which is synced and renamed over the target only when complete. Until then (and whenever a
// step fails) the target keeps its old contents; the temporary file is removed. A symbolic link as
// target is followed, so the file it names is replaced and the link kept. The new file gets the old
// file's permission bits, or the usual ones for a new file.
#pragma once

#include <cstddef>
#include <string>

namespace vell {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ~ReplacementFile(); // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file for the target; 0 or an errno value.
    int Open(const std::string& target);
    // 0 or an errno value.
    int Write(const void* bytes, size_t size);
    // Syncs the temporary file and renames it over the target; 0 or an errno value.
    int Commit();

private:
    void Discard();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

// Writes the bytes as the new contents of the file at path; 0 or an errno value.
int ReplaceFileContents(const std::string& path, const void* bytes, size_t size);

} // namespace vell
