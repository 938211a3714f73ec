// A growable buffer of bytes that owns its data. The allocation always holds one byte more than the
// size, and that byte is zero, so the bytes can also be read as a NUL-terminated text.
#pragma once

#include "base/large_buffer.h"
#include "base/status.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vell::files {

class ByteBuffer {
public:
    // Values of the tag.
    static constexpr int32_t kTagLive = 0;
    static constexpr int32_t kTagFreed = -1;

    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
    // Takes over the other buffer's data, size and tag, releasing its own data first; the other buffer
    // is left empty.
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer() = default;

    // size zero-filled bytes (the old data is released); fails with -108 only.
    Status Allocate(uint64_t size);
    // size bytes for a caller that writes every one of them (they are not zero-filled, only the byte
    // behind them is zero); otherwise as Allocate.
    Status AllocateForOverwrite(uint64_t size);
    // Changes the size, keeping the bytes that remain; new bytes are zero. Fails with -108 only (then
    // unchanged).
    Status Resize(uint64_t size);
    // Adds the bytes at the end. The allocation grows by at least half at a time (a large one without
    // its bytes being copied), so a buffer filled a block at a time holds its bytes once. Fails with
    // -108 only (then unchanged).
    Status Append(std::span<const uint8_t> bytes);
    // Gives back the room that appending left beyond the size; a buffer that holds no data yet gets the
    // zero behind its no bytes. Fails with -108 only (then unchanged).
    Status ShrinkToFit();
    // Releases the data; the tag becomes -1.
    void Free();
    // Takes the data's storage out (its first Size() bytes are the bytes), leaving the buffer as Free
    // does, so that a large buffer's bytes can change owners without a copy.
    LargeBuffer TakeStorage();

    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    uint64_t Size() const { return size_; }
    int32_t Tag() const { return tag_; }

private:
    // Releases the data, then takes new bytes of the size.
    Status Take(uint64_t size, bool zeroed);

    LargeBuffer data_; // the bytes and the zero behind them
    uint64_t size_ = 0;
    int32_t tag_ = kTagLive;
};

} // namespace vell::files
