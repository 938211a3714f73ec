// Memory for large data: a file's contents, a container stream's bytes. A block of kMappedFrom bytes or
// more is mapped memory; on Linux it lies on transparent huge pages where the system offers them and is
// faulted in whole at once: faulting in many small pages one at a time costs more than copying the data.
// Mapped memory comes zero-filled. Smaller blocks come from the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vell {

// Gives the whole pages of [from, from + size) back to the system, where it takes them: for memory that
// is done with before the block holding it can go (rows already handed on). The bytes there are undefined
// afterwards; the block is freed as usual.
void DiscardPages(void* from, size_t size) noexcept;

class LargeBuffer {
public:
    static constexpr size_t kMappedFrom = size_t{2} << 20;

    LargeBuffer() = default;
    // size bytes: zero-filled when zeroed is set, else as they come (for a caller that writes them all).
    // Throws std::bad_alloc when they cannot be had.
    LargeBuffer(size_t size, bool zeroed);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // Changes the size to size bytes, keeping the bytes that remain; new bytes are zero. A mapped block
    // that stays mapped is moved by the system where it can (its pages are not copied, so growing a
    // large block never holds its bytes twice), and new pages are faulted in on first use. Throws
    // std::bad_alloc when the size cannot be had (the block is then unchanged).
    void Resize(size_t size);
    // Whether the bytes are a mapped block (a buffer of kMappedFrom bytes or more).
    bool IsMapped() const { return mapped_; }
    // Takes over a block of size bytes mapped as a buffer maps its bytes (by this module or another, so
    // that a block changes owners across a library's boundary): it is unmapped when the buffer goes.
    static LargeBuffer AdoptMapped(void* block, size_t size) noexcept;
    // `front` zero bytes followed by the first size bytes of a file sealed against shrinking and writing (a
    // memory file another process holds), whose pages are mapped instead of copied; changes stay in this
    // buffer. Such a buffer is not a mapped block (IsMapped is false: it cannot be handed over). Nothing when
    // the file cannot be mapped so (the caller reads it instead).
    static std::optional<LargeBuffer> MapFileBehindZeros(int fd, size_t size, size_t front);
    // Hands the mapped block out, leaving the buffer empty: its new owner unmaps it (UnmapLargeBlock, or
    // a buffer that adopts it). Null, the buffer unchanged, when its bytes are not mapped.
    void* ReleaseMapped() noexcept;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    std::span<uint8_t> bytes() { return {data_, size_}; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    void Release() noexcept;

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<uint8_t[]> heap_;
    void* fileMapping_ = nullptr; // a mapping of MapFileBehindZeros, which the bytes lie in
    size_t fileMappingSize_ = 0;
};

} // namespace vell
