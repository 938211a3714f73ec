/*
 * Keeps a buffer's bytes in a heap array, in a mapped block, or inside a file mapping with zero
 * bytes in front, and frees whichever it holds through Release. Moves hand every field on and
 * empty the source, so only one owner frees the bytes; Resize remaps a mapped block that stays
 * mapped and otherwise copies into a new buffer.
 */
#include "base/large_buffer.h"

#include "base/large_buffer_platform.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vell {

LargeBuffer::LargeBuffer(size_t size, bool zeroed) : size_(size) {
    if (size < kMappedFrom) {
        // make_unique_for_overwrite leaves the bytes unset; mapped memory below is zero-filled
        // whatever `zeroed` says.
        heap_ = zeroed ? std::make_unique<uint8_t[]>(size) : std::make_unique_for_overwrite<uint8_t[]>(size);
        data_ = heap_.get();
        return;
    }
    void* block = MapZeroedBlock(size);
    if (block == nullptr)
        throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(block);
    mapped_ = true;
}

void LargeBuffer::Resize(size_t size) {
    if (size == size_)
        return;
    // Every other change (heap to heap, heap to mapped, mapped to heap, or a file mapping) copies
    // min(size, size_) bytes into a new zeroed buffer: a 3 MiB block shrunk to 1 MiB lands on the
    // heap with its first 1 MiB.
    if (mapped_ && size >= kMappedFrom) {
        void* block = RemapBlock(data_, size_, size);
        if (block == nullptr)
            throw std::bad_alloc();
        data_ = static_cast<uint8_t*>(block);
        size_ = size;
        return;
    }
    // A throw here leaves *this untouched; the old bytes are released only by the move after the
    // copy.
    LargeBuffer resized(size, true);
    if (size_ > 0)
        std::memcpy(resized.data_, data_, std::min(size, size_));
    *this = std::move(resized);
}

LargeBuffer::~LargeBuffer() {
    Release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)), heap_(std::move(other.heap_)),
      fileMapping_(std::exchange(other.fileMapping_, nullptr)),
      fileMappingSize_(std::exchange(other.fileMappingSize_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        heap_ = std::move(other.heap_);
        fileMapping_ = std::exchange(other.fileMapping_, nullptr);
        fileMappingSize_ = std::exchange(other.fileMappingSize_, 0);
    }
    return *this;
}

void DiscardPages(void* from, size_t size) noexcept {
    DiscardWholePages(from, size);
}

LargeBuffer LargeBuffer::AdoptMapped(void* block, size_t size) noexcept {
    LargeBuffer buffer;
    buffer.data_ = static_cast<uint8_t*>(block);
    buffer.size_ = size;
    // A null block gives an empty buffer whose Release unmaps nothing.
    buffer.mapped_ = block != nullptr;
    return buffer;
}

std::optional<LargeBuffer> LargeBuffer::MapFileBehindZeros(int fd, size_t size, size_t front) {
    size_t mappingSize = 0;
    size_t dataOffset = 0;
    void* mapping = vell::MapFileBehindZeros(fd, size, front, mappingSize, dataOffset);
    if (mapping == nullptr)
        return std::nullopt;
    LargeBuffer buffer;
    buffer.fileMapping_ = mapping;
    buffer.fileMappingSize_ = mappingSize;
    buffer.data_ = static_cast<uint8_t*>(mapping) + dataOffset;
    // size_ covers the front zeros and the file's bytes; mapped_ stays false, so ReleaseMapped
    // refuses it and Release unmaps it through fileMapping_.
    buffer.size_ = front + size;
    return buffer;
}

void* LargeBuffer::ReleaseMapped() noexcept {
    if (!mapped_)
        return nullptr;
    mapped_ = false;
    size_ = 0;
    return std::exchange(data_, nullptr);
}

void LargeBuffer::Release() noexcept {
    if (mapped_)
        UnmapBlock(data_, size_);
    if (fileMapping_ != nullptr)
        UnmapBlock(fileMapping_, fileMappingSize_);
    fileMapping_ = nullptr;
    fileMappingSize_ = 0;
    heap_.reset();
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

} // namespace vell
