// Walking the boxes of the movie format in memory: each box is a 32-bit big-endian size (1: a 64-bit
// size follows; 0: to the end of the enclosing box) and a type. Every read is bounds-checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/byte_order.h"
#include "base/fourcc.h"

namespace vell::media {

struct Box {
    FourCC type;
    std::span<const uint8_t> body;
    size_t offset = 0; // of the box's first byte in the bytes walked
};

class BoxIterator {
public:
    explicit BoxIterator(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // The next box; none at the end or at a malformed header or a size running past the bytes (then
    // Failed(): the boxes before it are whole).
    std::optional<Box> Next();
    bool Failed() const { return failed_; }
    // The bytes from the next box on (after Failed(): from the box that failed).
    std::span<const uint8_t> Remaining() const { return bytes_.subspan(at_); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool failed_ = false;
};

// The first child of the type; none when there is none.
std::optional<Box> FindChild(std::span<const uint8_t> bytes, FourCC type);

// A bounds-checked cursor over big-endian fields.
class FieldReader {
public:
    explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Has(size_t n) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= n; }
    uint8_t U8() { return Has(1) ? bytes_[at_++] : Fail8(); }
    uint16_t U16() { return Take<uint16_t>(); }
    uint32_t U32() { return Take<uint32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    void Skip(size_t n) {
        if (Has(n))
            at_ += n;
        else
            ok_ = false, at_ = bytes_.size();
    }
    std::span<const uint8_t> Rest() const {
        return at_ <= bytes_.size() ? bytes_.subspan(at_) : std::span<const uint8_t>();
    }
    std::span<const uint8_t> Take(size_t n) {
        if (!Has(n)) {
            ok_ = false;
            return {};
        }
        auto s = bytes_.subspan(at_, n);
        at_ += n;
        return s;
    }
    size_t Position() const { return at_; }
    bool ok() const { return ok_; }

private:
    template <class T>
    T Take() {
        if (!Has(sizeof(T))) {
            ok_ = false;
            return 0;
        }
        T v = LoadBigEndian<T>(bytes_.data() + at_);
        at_ += sizeof(T);
        return v;
    }
    uint8_t Fail8() {
        ok_ = false;
        return 0;
    }
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

} // namespace vell::media
