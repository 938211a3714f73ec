#include "base/large_buffer_platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; an older kernel refuses it and the pages fault in on use
#endif
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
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

void* MapFileBehindZeros(int fd, size_t fileSize, size_t front, size_t& mappingSize, size_t& dataOffset) {
    const int seals = fcntl(fd, F_GET_SEALS);
    struct stat st {};
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE) || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) < fileSize)
        return nullptr;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t lead = (front + page - 1) / page * page;
    const size_t total = std::max(lead + (fileSize + page - 1) / page * page, page);
    auto* region = static_cast<uint8_t*>(
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (region == MAP_FAILED)
        return nullptr;
    if (fileSize > 0) {
        void* file = mmap(region + lead, fileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
        if (file == MAP_FAILED) {
            munmap(region, total);
            return nullptr;
        }
        // A hint: the file's pages are there already; mapping them at once costs less than a fault each.
        madvise(file, fileSize, MADV_POPULATE_READ);
    }
    mappingSize = total;
    dataOffset = lead - front;
    return region;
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
