#include "base/large_buffer.h"

#include <new>
#include <utility>

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; an older kernel refuses it and the pages fault in on use
#endif

namespace vell {

LargeBuffer::LargeBuffer(size_t size, bool zeroed) : size_(size) {
    if (size < kMappedFrom) {
        heap_ = zeroed ? std::make_unique<uint8_t[]>(size) : std::make_unique_for_overwrite<uint8_t[]>(size);
        data_ = heap_.get();
        return;
    }
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    // Both are hints: without them the memory works the same, only more slowly.
    madvise(block, size, MADV_HUGEPAGE);
    madvise(block, size, MADV_POPULATE_WRITE);
    data_ = static_cast<uint8_t*>(block);
    mapped_ = true;
}

LargeBuffer::~LargeBuffer() {
    Release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)), heap_(std::move(other.heap_)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        heap_ = std::move(other.heap_);
    }
    return *this;
}

void LargeBuffer::Release() noexcept {
    if (mapped_)
        munmap(data_, size_);
    heap_.reset();
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

} // namespace vell
