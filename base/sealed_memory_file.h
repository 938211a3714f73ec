// Memory files sealed against every change (Linux memfds): processes share one by its descriptor, so
// bytes cross to another process without a copy and no side can change them. Windows has none: there the
// functions answer nothing and the caller copies the bytes instead.
#pragma once

#include "base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vell {

// A new empty memory file that can be sealed; invalid when the system makes none.
UniqueFd NewMemoryFile();
// Writes the bytes into a new memory file and seals it against shrinking, growing, writing and further
// seals; false when it cannot be done. With giveBackCopied, the bytes' whole pages are given back to the
// system as they are copied (DiscardPages), for bytes that are done with, so that they are not held
// twice on the way: afterwards they are undefined, whether or not the file was filled.
bool FillAndSealMemoryFile(int fd, std::span<const uint8_t> bytes, bool giveBackCopied);
// A new sealed memory file holding the bytes (both steps above, the bytes left as they are); invalid
// when it cannot be made.
UniqueFd MakeSealedMemoryFile(std::span<const uint8_t> bytes);

// The first size bytes of a sealed memory file mapped read-only (whole pages of their own, given back
// with munmap: a block LargeBuffer::AdoptMapped takes); nullptr when they cannot be mapped.
const uint8_t* MapSealedMemoryFile(int fd, size_t size);

} // namespace vell
