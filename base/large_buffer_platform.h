// The platform's own form of the mapped memory that base/large_buffer.cpp hands out for large blocks.
#pragma once

#include <cstddef>

namespace vell {

// size bytes of zero-filled memory, mapped and faulted in; nullptr when they cannot be had.
void* MapZeroedBlock(size_t size);
// The block of MapZeroedBlock at a new size, its first min(oldSize, newSize) bytes kept and the rest
// zero; nullptr when the size cannot be had (the block is then unchanged). The new pages need not be
// faulted in.
void* RemapBlock(void* block, size_t oldSize, size_t newSize);
// A private mapping of `front` zero bytes followed by the file's first fileSize bytes, the file's pages
// mapped rather than read: the mapping's start (mappingSize bytes, given back with UnmapBlock) and, in
// dataOffset, where the zero bytes begin in it. Writes stay in this process. nullptr when the file cannot
// be mapped: it is shorter than fileSize or may still shrink or change (only a file sealed against
// shrinking and writing is mapped, so no page can vanish or change under a reader), or the platform maps
// no such file.
void* MapFileBehindZeros(int fd, size_t fileSize, size_t front, size_t& mappingSize, size_t& dataOffset);
// Gives back a block of MapZeroedBlock or MapFileBehindZeros.
void UnmapBlock(void* block, size_t size) noexcept;
// Gives the whole pages of [from, from + size) back to the system (a hint: where it is not taken the
// pages stay as they are); the bytes there are undefined afterwards.
void DiscardWholePages(void* from, size_t size) noexcept;

} // namespace vell
