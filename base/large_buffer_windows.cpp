#include "base/large_buffer_platform.h"

#include <windows.h>

#include <cstring>

namespace vell {

// Committed pages come zero-filled; they are faulted in on first use.
void* MapZeroedBlock(size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Windows cannot move a block's pages: the bytes are copied into a new block.
void* RemapBlock(void* block, size_t oldSize, size_t newSize) {
    void* moved = MapZeroedBlock(newSize);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    UnmapBlock(block, oldSize);
    return moved;
}

// There are no sealed memory files here: the caller reads the file instead.
void* MapFileBehindZeros(int /*fd*/, size_t /*fileSize*/, size_t /*front*/, size_t& /*mappingSize*/,
                         size_t& /*dataOffset*/) {
    return nullptr;
}

void UnmapBlock(void* block, size_t /*size*/) noexcept {
    VirtualFree(block, 0, MEM_RELEASE);
}

// The pages of a heap block may not be reset here: they stay.
void DiscardWholePages(void* /*from*/, size_t /*size*/) noexcept {}

} // namespace vell
