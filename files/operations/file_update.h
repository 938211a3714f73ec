// Updating a file in place, so that it stays the file the user named: its inode (hard links stay
// joined), owner, mode, extended attributes and birth time are kept. A file the user may not write is
// refused (-54).
//
// The new contents are given as pieces: new bytes, or a range of the file's current bytes. When every
// kept range stays where it is, only the new bytes are written over the old ones, after their old bytes
// were saved in a backup. Otherwise the new contents are written whole to a scratch file first and then
// copied over the file. The backup or scratch file lies beside the file (in the user's temporary-items
// folder when the file's folder cannot be written) and is a journal: it is on the disk, with what it is
// for, before the file is touched, and removed once the file is complete. When the process ends while
// the file is being written, the next open of the file (or of another in that folder) undoes the
// update from the backup or completes it from the scratch file, so the file is never left half old and
// half new. A backup is a sparse file holding the old bytes that were rewritten at their own offsets.
//
// On Windows the new contents are always written whole to a temporary beside the file, which takes its
// place with ReplaceFile (its creation time, security, attributes and named streams kept); no journal
// is needed there.
#pragma once

#include "base/status.h"
#include "base/unique_fd.h"
#ifndef _WIN32
#include "base/file_place.h"
#endif

#include <cstdint>
#include <span>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace vell::files {

// A piece of a file's new contents: new bytes, or the bytes from..to of the file as it is.
struct FilePiece {
    std::span<const uint8_t> bytes;
    uint64_t from = 0;
    uint64_t to = 0;
    bool isRange = false;

    static FilePiece Bytes(std::span<const uint8_t> bytes) { return {bytes, 0, 0, false}; }
    static FilePiece Range(uint64_t from, uint64_t to) { return {{}, from, to, true}; }
    uint64_t Size() const { return isRange ? to - from : bytes.size(); }
};

class FileUpdate {
public:
    // Opens the plain file at path (a link is followed) for reading and writing, after completing an
    // interrupted update of it: -54 when the user may not write it, -43 when it is missing, -1302 when
    // it is no plain file, else the errno status (-34 for a full disk).
    Status Open(const std::string& path);

    // The open file, for reading its current contents; and its size when it was opened.
    int Descriptor() const { return fd_.Get(); }
    uint64_t Size() const { return size_; }

    // Makes the pieces, in order, the file's contents. Ranges must lie within the file. Fails with the
    // errno status of what failed, the file unchanged, or, when the file could not be completed from its
    // scratch file, with a message naming the scratch file that holds the new contents.
    Status Write(const std::vector<FilePiece>& pieces);

private:
    Status WriteInPlace(const std::vector<FilePiece>& pieces, uint64_t newSize);
    Status WriteThroughScratchFile(const std::vector<FilePiece>& pieces, uint64_t newSize);

#ifndef _WIN32
    FilePlace place_; // where the file was reached: its folder is the journals' too
#endif
    std::string path_;
    UniqueFd fd_;
    struct stat identity_ {};
    uint64_t size_ = 0;
};

// Completes or undoes the interrupted updates (their process ended, or failed to finish them) of the
// files in the folder of the file at path, and of those whose journals went to the temporary-items
// folder when that folder cannot be written. 0, or the status of a journal that could not be applied
// (it stays for the next try).
Status CompleteInterruptedUpdates(const std::string& path);
// The same for the journals in an open folder.
Status CompleteInterruptedUpdatesIn(int folder);

} // namespace vell::files
