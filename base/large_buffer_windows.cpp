#include "base/large_buffer_platform.h"

#include <windows.h>

namespace vell {

// Committed pages come zero-filled; they are faulted in on first use.
void* MapZeroedBlock(size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapBlock(void* block, size_t /*size*/) noexcept {
    VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace vell
