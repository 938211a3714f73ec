// New files made whole before anyone sees them. A new file is created unnamed in the folder it is for
// (O_TMPFILE) and gets its name only when complete, so a process that ends half-way leaves nothing
// behind. Where the file system cannot make unnamed files, the file is made under a temporary item's
// name that carries the process id, ".vell-<purpose>-<pid>-<random>"; the next writer in that folder
// removes the ones whose process has ended (this user's only, never those of a process that runs).
#pragma once

#include "base/file_place.h"
#include "base/unique_fd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace vell {

// A temporary item's name for the purpose (a word of lower-case letters).
std::string TemporaryItemName(std::string_view purpose);

// False only for a process that has certainly ended (another user's counts as running).
bool ProcessRuns(pid_t process);

// The purpose of the temporary items that are journals: an interrupted update completes or undoes its
// work from them, so only the update code (which reads them) removes them.
inline constexpr std::string_view kJournalPurpose = "journal";

// A temporary item of the folder that a process of this user left when it ended.
struct StaleItem {
    std::string name;
    std::string purpose;
    struct stat info;
};

// The folder's stale temporary items: named as TemporaryItemName names them, the user's own, their
// process no longer running.
std::vector<StaleItem> StaleTemporaryItems(int folder);

// The names of the folder's temporary items of the purpose that are the user's own, whether their
// process runs or not.
std::vector<std::string> TemporaryItemsOf(int folder, std::string_view purpose);

// Removes the folder's stale temporary files and links (a folder is left to those that can remove one
// whole; a journal to the update code).
void RemoveStaleTemporaryFiles(int folder);

// A new file in a folder, unnamed until it is given a name (or, where the file system cannot, under a
// temporary name of its purpose). Gone again when it is dropped without a name.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&&) noexcept = default;
    TemporaryFile& operator=(TemporaryFile&&) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file (read and write) in the open folder with the mode (less the umask). 0 or errno.
    int Create(int folder, std::string_view purpose, mode_t mode);
    int Descriptor() const { return fd_.Get(); }

    // Gives the file the name, which must be free (EEXIST when taken). 0 or errno.
    int Link(const std::string& name);
    // Puts the file in the name's place, replacing the item there. 0 or errno.
    int Replace(const std::string& name);
    // Gives the file a temporary item's name of the purpose (renaming it from the one it has); the
    // file stays a temporary one, removed when dropped unless Keep is called. 0 or errno.
    int NameTemporarily(std::string_view purpose);
    // Gives the file the name, which must be free (EEXIST when taken), as a temporary one: Replace
    // renames it, and it goes when dropped unless Keep is called; a process that ends leaves it there.
    // 0 or errno.
    int NameTemporarilyAs(const std::string& name);
    // The temporary name it has ("" while unnamed).
    const std::string& TemporaryName() const { return temporaryName_; }
    // The temporary name stays when the file is dropped.
    void Keep() { kept_ = true; }

private:
    void Discard();
    int LinkUnnamed(const std::string& name);

    UniqueFd folder_;
    UniqueFd fd_;
    std::string temporaryName_;
    bool kept_ = false;
};

// A file written whole under a temporary and put at its path only when complete: until Commit the path
// keeps what it holds (or stays free). A replaced file's permission bits are kept; a new file gets the
// mode given, less the umask.
class NewFile {
public:
    // Resolves the path (ResolveFilePlace), removes the stale temporary files in its folder and
    // creates the new file. 0 or an errno value: EISDIR, before anything is made, for an item there
    // that is not replaceable (IsReplaceable: a folder, a FIFO, a socket, a device).
    int Open(const std::string& path, FinalLink finalLink = FinalLink::kFollow, mode_t newFileMode = 0666);
    int Descriptor() const { return file_.Descriptor(); }

    const FilePlace& Place() const { return place_; }
    // What the place holds now (the item itself, or with FinalLink::kReplace the file a link names):
    // none when it is free.
    const struct stat* Existing() const { return exists_ ? &existing_ : nullptr; }

    // Gives the new file the first free name of `names` (each tried in turn) in the path's folder, under
    // which it stays until Commit; the name given, or "" when none was free (the file stays as it was).
    std::string NameBeside(const std::vector<std::string>& names);
    // Puts the file at its path, replacing what is there, or with replace false only when the path is
    // still free (EEXIST). With sync the file is on the disk before it takes the name and its folder's
    // entry after. 0 or an errno value; the file is gone after a failure.
    int Commit(bool replace, bool sync);

private:
    FilePlace place_;
    TemporaryFile file_;
    struct stat existing_ {};
    bool exists_ = false;
};

} // namespace vell
