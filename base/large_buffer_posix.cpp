#include "base/large_buffer_platform.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; an older kernel refuses it and the pages fault in on use
#endif

namespace vell {

void* MapZeroedBlock(size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
    // A hint: without it the pages fault in one at a time as they are written. No huge pages are asked
    // for: where the kernel gives them only on request, it compacts memory for them synchronously, which
    // stalled a call for over a second.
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

void DiscardWholePages(void* from, size_t size) noexcept {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + size) / page * page;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

} // namespace vell
