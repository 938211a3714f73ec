/*
 * Keeps the buffer's rule that the allocation is at least one byte longer than the size and that
 * the byte at the size is zero. Allocate, AllocateForOverwrite and Resize build a fresh allocation
 * through BytesAndTerminator, which turns a size the process cannot hold, or a failed allocation,
 * into an empty optional and so into kMemoryFull. Append instead grows the existing LargeBuffer
 * and may leave spare room that ShrinkToFit later gives back. Free and TakeStorage leave the
 * buffer empty with the freed tag, while each successful Take, Resize and non-empty Append sets
 * the tag back to live.
 */
#include "files/containers/byte_buffer.h"

#include "base/error_codes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace vell::files {
namespace {

// The room the first Append takes at least.
constexpr size_t kFirstAppendRoom = size_t{64} << 10;

// size bytes and a zero behind them (the rest zero-filled too when zeroed), or none when the size
// cannot be had in this process.
std::optional<LargeBuffer> BytesAndTerminator(uint64_t size, bool zeroed) {
    // Rejected when size + 1 would not fit in size_t or size would reach the ptrdiff_t range;
    // UINT64_MAX, for example, fails here before any allocation is tried, which is how the tests'
    // huge Resize and Allocate calls answer kMemoryFull.
    if (size >= std::numeric_limits<size_t>::max() || size >= uint64_t{std::numeric_limits<ptrdiff_t>::max()})
        return std::nullopt;
    try {
        // The extra byte is the terminator's slot; with zeroed false the first size bytes may hold
        // anything.
        LargeBuffer bytes(static_cast<size_t>(size) + 1, zeroed);
        // Written even when zeroed, so the terminator does not depend on the flag.
        bytes.data()[size] = 0;
        return bytes;
    } catch (const std::bad_alloc&) {
        // A failed allocation gives the same empty answer as an impossible size, so callers see a
        // status rather than an exception.
        return std::nullopt;
    }
}

} // namespace

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // Without this guard a self-move would move data_ onto itself and then reset size_ to 0,
    // losing the contents.
    if (this != &other) {
        data_ = std::move(other.data_);
        size_ = other.size_;
        tag_ = other.tag_;
        // The source is left like a default buffer, size 0 and live tag, with its data moved out;
        // the tests expect its Data() to be null.
        other.size_ = 0;
        other.tag_ = kTagLive;
    }
    return *this;
}

Status ByteBuffer::Allocate(uint64_t size) {
    return Take(size, true);
}

Status ByteBuffer::AllocateForOverwrite(uint64_t size) {
    return Take(size, false);
}

Status ByteBuffer::Take(uint64_t size, bool zeroed) {
    // The old data goes before the new block is taken, so a failed Take leaves the buffer empty
    // with size 0 rather than unchanged, unlike Resize.
    data_ = LargeBuffer();
    size_ = 0;
    std::optional<LargeBuffer> bytes = BytesAndTerminator(size, zeroed);
    if (!bytes)
        return err::kMemoryFull;
    data_ = std::move(*bytes);
    size_ = size;
    tag_ = kTagLive;
    return 0;
}

Status ByteBuffer::Resize(uint64_t size) {
    // The new block is taken first, so on failure data_ and size_ are untouched; bytes past the
    // old size come zero from the zeroed allocation.
    std::optional<LargeBuffer> bytes = BytesAndTerminator(size, true);
    if (!bytes)
        return err::kMemoryFull;
    // A buffer that never held data, or was freed, has nothing to copy; min keeps the copy inside
    // both sizes, so going from 6 to 2 copies 2 bytes.
    if (data_.data() != nullptr)
        std::memcpy(bytes->data(), data_.data(), static_cast<size_t>(std::min(size, size_)));
    data_ = std::move(*bytes);
    size_ = size;
    tag_ = kTagLive;
    return 0;
}

Status ByteBuffer::Append(std::span<const uint8_t> bytes) {
    if (bytes.empty())
        return 0;
    // Makes sure that size_ + bytes.size() + 1 fits in size_t before it is computed below.
    if (bytes.size() >= std::numeric_limits<size_t>::max() - size_ - 1)
        return err::kMemoryFull;
    const size_t needed = static_cast<size_t>(size_) + bytes.size() + 1; // and the zero behind them
    if (needed > data_.size()) {
        // Takes the largest of what is needed, 1.5 times the current room and 64 KiB: a first 16
        // KiB append takes 64 KiB, and a 64 KiB room that must hold 64 KiB + 1 grows to 96 KiB.
        const size_t grown = std::max({needed, data_.size() + data_.size() / 2, kFirstAppendRoom});
        try {
            // The memcpy below relies on Resize keeping the existing bytes at the front; on
            // bad_alloc the old room and size_ are left as they were.
            data_.Resize(grown);
        } catch (const std::bad_alloc&) {
            return err::kMemoryFull;
        }
    }
    std::memcpy(data_.data() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    // The first new byte covered the old terminator, so a zero is written again at the new size.
    data_.data()[size_] = 0;
    tag_ = kTagLive;
    return 0;
}

Status ByteBuffer::ShrinkToFit() {
    // A buffer that never held data gets a one-byte allocation holding only the zero, so Data() is
    // non-null even for an empty text.
    if (data_.data() == nullptr)
        return Allocate(0);
    // The room is already exact, so there is nothing to give back.
    if (data_.size() == size_ + 1)
        return 0;
    try {
        // On bad_alloc the larger room is kept and success is still answered.
        data_.Resize(static_cast<size_t>(size_) + 1);
    } catch (const std::bad_alloc&) {
        // The room stays: the bytes and the zero behind them are there all the same.
    }
    return 0;
}

void ByteBuffer::Free() {
    // Unlike the moved-from state, this marks the tag as freed.
    data_ = LargeBuffer();
    size_ = 0;
    tag_ = kTagFreed;
}

LargeBuffer ByteBuffer::TakeStorage() {
    // Free sets Size() to 0, so a caller must read Size() before this call to know how many of the
    // returned bytes are data.
    LargeBuffer storage = std::move(data_);
    Free();
    return storage;
}

} // namespace vell::files
