// Building boxes of the movie format in memory: fields are appended big-endian; Begin/End bracket a box
// and fill in its size.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/fourcc.h"

namespace vell::media {

class BoxWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v >> 8)), U8(uint8_t(v)); }
    void U32(uint32_t v) { U16(uint16_t(v >> 16)), U16(uint16_t(v)); }
    void U64(uint64_t v) { U32(uint32_t(v >> 32)), U32(uint32_t(v)); }
    void Code(FourCC code) { U32(code.value()); }
    void Bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Begin(FourCC type) {
        starts_.push_back(bytes_.size());
        U32(0);
        Code(type);
    }
    // A full box: version and 24-bit flags after the type.
    void BeginFull(FourCC type, uint8_t version, uint32_t flags) {
        Begin(type);
        U32(uint32_t(version) << 24 | (flags & 0xFFFFFF));
    }
    void End() {
        const size_t start = starts_.back();
        starts_.pop_back();
        const auto size = uint32_t(bytes_.size() - start);
        for (int i = 0; i < 4; ++i)
            bytes_[start + size_t(i)] = uint8_t(size >> (24 - 8 * i));
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> starts_;
};

} // namespace vell::media
