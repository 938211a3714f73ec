#include "base/large_buffer_platform.h"

#include <sys/mman.h>

#include <cstddef>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; an older kernel refuses it and the pages fault in on use
#endif

namespace vell {

void* MapZeroedBlock(size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    // Both are hints: without them the memory works the same, only more slowly.
    madvise(block, size, MADV_HUGEPAGE);
    madvise(block, size, MADV_POPULATE_WRITE);
    return block;
}

void* RemapBlock(void* block, size_t oldSize, size_t newSize) {
    void* moved = mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
}

void UnmapBlock(void* block, size_t size) noexcept {
    munmap(block, size);
}

} // namespace vell
