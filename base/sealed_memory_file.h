// Memory files sealed against every change (Linux memfds): processes share one by its descriptor, so
// bytes cross to another process without a copy and no side can change them. Windows has none: there the
// functions answer nothing and the caller copies the bytes instead.
#pragma once

#include "base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vell {

// A new empty memory file that can be sealed; invalid when the system makes none.
UniqueFd NewMemoryFile();
// Writes the bytes into a new memory file and seals it against shrinking, growing, writing and further
// seals; false when it cannot be done. With giveBackCopied, the bytes' whole pages are given back to the
// system as they are copied (DiscardPages), for bytes that are done with, so that they are not held
// twice on the way: afterwards they are undefined, whether or not the file was filled.
bool FillAndSealMemoryFile(int fd, std::span<const uint8_t> bytes, bool giveBackCopied);
// Seals a memory file against shrinking, growing, writing and further seals; false when it cannot be done.
bool SealMemoryFile(int fd);
// A new sealed memory file holding the bytes (both steps above, the bytes left as they are); invalid
// when it cannot be made.
UniqueFd MakeSealedMemoryFile(std::span<const uint8_t> bytes);

// The first size bytes of a sealed memory file mapped read-only (whole pages of their own, given back
// with munmap: a block LargeBuffer::AdoptMapped takes); nullptr when they cannot be mapped.
const uint8_t* MapSealedMemoryFile(int fd, size_t size);

// The first `size` bytes of a sealed memory file.
struct SealedBytes {
    UniqueFd file;
    uint64_t size = 0;
};

// A copy of the bytes; empty when they cannot be read.
std::vector<uint8_t> CopyOfSealedBytes(const SealedBytes& sealed);

// A memory file written front to back and then sealed: an output streamed into it a piece at a time as it
// is made is never held whole beside it. Bytes written earlier can be written over until it is sealed.
// Invalid where the system makes no memory files.
class MemoryFileWriter {
public:
    MemoryFileWriter() : file_(NewMemoryFile()) {}

    bool Valid() const { return file_.Valid(); }
    uint64_t Size() const { return size_; }
    // False when the bytes could not all be written (the system's memory is full).
    bool Append(std::span<const uint8_t> bytes);
    // Writes over bytes appended before; false for bytes beyond them or a failed write.
    bool Overwrite(uint64_t at, std::span<const uint8_t> bytes);
    // The bytes sealed against every change; an invalid file when they could not be sealed. The writer is
    // done with afterwards.
    SealedBytes Seal();

private:
    UniqueFd file_;
    uint64_t size_ = 0;
};

} // namespace vell
