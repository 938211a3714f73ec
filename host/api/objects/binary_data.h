// The host's container data: an ordered list of streams, each a four-character type and its bytes.
// No two streams share a type. A stream holds at most kMaxStreamSize bytes and the whole object at
// most kMaxTotalSize, so that every size fits the API's 32-bit answers.
#pragma once

#include "base/fourcc.h"
#include "base/large_buffer.h"
#include "base/unique_fd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace hostapi::objects {

// A stream's bytes. They never change once the stream is added, so the copies of a container (a
// parameter, a result, a variable) share them instead of copying them.
class StreamBytes {
public:
    StreamBytes() = default;
    // A copy of the bytes; throws std::bad_alloc when there is no room for it.
    StreamBytes(const void* bytes, size_t size) : size_(size) {
        auto copy = std::make_shared<vell::LargeBuffer>(size, false);
        if (size > 0) {
            std::memcpy(copy->data(), bytes, size);
        }
        data_ = std::shared_ptr<const uint8_t>(copy, copy->data());
    }
    // The first `size` bytes of the buffer, which it takes over.
    StreamBytes(vell::LargeBuffer bytes, size_t size)
        : StreamBytes(std::make_shared<vell::LargeBuffer>(std::move(bytes)), size) {}
    // The first `size` bytes of a buffer it shares (without failing).
    StreamBytes(std::shared_ptr<vell::LargeBuffer> owner, size_t size) noexcept
        : data_(owner, owner->data()), size_(std::min(size, owner->size())) {}

    // A block mapped from a sealed memory file with the file's descriptor, which is kept open while
    // the bytes live so that they can be handed on as that file.
    struct SealedBlock {
        vell::LargeBuffer pages;
        vell::UniqueFd file;
    };
    // The first `size` bytes of a sealed block it shares (without failing).
    StreamBytes(std::shared_ptr<SealedBlock> owner, size_t size) noexcept
        : data_(owner, owner->pages.data()), size_(std::min(size, owner->pages.size())),
          sealedFile_(size_ == owner->pages.size() ? owner->file.Get() : -1) {}

    // The bytes from `offset` on, sharing the buffer.
    StreamBytes From(size_t offset) const {
        StreamBytes rest;
        offset = std::min(offset, size_);
        rest.data_ = std::shared_ptr<const uint8_t>(data_, data_.get() + offset);
        rest.size_ = size_ - offset;
        rest.sealedFile_ = offset == 0 ? sealedFile_ : -1;
        return rest;
    }
    // The descriptor of the sealed memory file whose whole contents the bytes are (owned by the bytes),
    // or -1.
    int SealedFile() const { return sealedFile_; }

    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t operator[](size_t index) const { return data()[index]; }

    friend bool operator==(const StreamBytes& a, std::span<const uint8_t> b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const StreamBytes& a, const StreamBytes& b) {
        return a == std::span<const uint8_t>(b.begin(), b.end());
    }

private:
    std::shared_ptr<const uint8_t> data_; // points into the shared buffer that holds the bytes
    size_t size_ = 0;
    int sealedFile_ = -1;
};

} // namespace hostapi::objects

struct HostBinaryDataStream {
    uint32_t type = 0; // the four-character code, first character in the high byte
    hostapi::objects::StreamBytes bytes;

    bool operator==(const HostBinaryDataStream&) const = default;
};

struct HostBinaryData {
    static constexpr uint64_t kMaxStreamSize = uint64_t{1} << 31;
    static constexpr uint64_t kMaxTotalSize = 0xFFFFFFFF;

    std::vector<HostBinaryDataStream> streams;

    bool operator==(const HostBinaryData&) const = default;
    // The index of the stream of that type, or -1.
    int32_t IndexOf(uint32_t type) const;
    uint64_t TotalSize() const;
    // The stream at index; throws InvalidArgument for an index out of range.
    const HostBinaryDataStream& At(int32_t index) const;
};

namespace hostapi::objects {

constexpr uint32_t kStreamFileName = vell::FourCC("FNAM").value();
constexpr uint32_t kStreamSize = vell::FourCC("SIZE").value();

// Adds a stream holding the bytes (shared, not copied); answers kHostStatusNotUnique when the type is
// present and kHostStatusOutOfRange when the bytes exceed the size limits. Nothing changes on failure.
int16_t AddStream(HostBinaryData& data, uint32_t type, StreamBytes bytes);

} // namespace hostapi::objects
