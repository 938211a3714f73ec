// The platform's own form of the mapped memory that base/large_buffer.cpp hands out for large blocks.
#pragma once

#include <cstddef>

namespace vell {

// size bytes of zero-filled memory, mapped and faulted in; nullptr when they cannot be had.
void* MapZeroedBlock(size_t size);
// Gives back a block of MapZeroedBlock.
void UnmapBlock(void* block, size_t size) noexcept;

} // namespace vell
