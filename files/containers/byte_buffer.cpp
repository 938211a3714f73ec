#include "files/containers/byte_buffer.h"

#include "base/error_codes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace vell {
namespace {

// size + 1 zeroed bytes, or none when the size cannot be had in this process.
std::unique_ptr<uint8_t[]> ZeroedBytes(uint64_t size) {
    if (size >= std::numeric_limits<size_t>::max() || size >= uint64_t{std::numeric_limits<ptrdiff_t>::max()})
        return nullptr;
    try {
        return std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        data_ = std::move(other.data_);
        size_ = other.size_;
        tag_ = other.tag_;
        other.size_ = 0;
        other.tag_ = kTagLive;
    }
    return *this;
}

Status ByteBuffer::Allocate(uint64_t size) {
    data_.reset();
    size_ = 0;
    std::unique_ptr<uint8_t[]> bytes = ZeroedBytes(size);
    if (!bytes)
        return err::kMemoryFull;
    data_ = std::move(bytes);
    size_ = size;
    tag_ = kTagLive;
    return 0;
}

Status ByteBuffer::Resize(uint64_t size) {
    std::unique_ptr<uint8_t[]> bytes = ZeroedBytes(size);
    if (!bytes)
        return err::kMemoryFull;
    if (data_)
        std::memcpy(bytes.get(), data_.get(), static_cast<size_t>(std::min(size, size_)));
    data_ = std::move(bytes);
    size_ = size;
    tag_ = kTagLive;
    return 0;
}

void ByteBuffer::Free() {
    data_.reset();
    size_ = 0;
    tag_ = kTagFreed;
}

} // namespace vell
