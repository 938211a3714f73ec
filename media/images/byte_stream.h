// Bounds-checked reading of image data and appending to encoded output, over base/byte_order.h.
#pragma once

#include "base/byte_order.h"
#include "base/sealed_memory_file.h"
#include "media/images/image.h"

#include <cstdint>
#include <cstring>

namespace vell::images {

// Reads integers from a byte range. A read past the end yields zeros and marks the reader as overrun,
// so a parser reads on and checks Overrun() where a result matters.
class ByteReader {
public:
    explicit ByteReader(ByteView data, size_t position = 0) : data_(data), position_(position) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return position_ < data_.size() ? data_.size() - position_ : 0; }
    bool Overrun() const { return overrun_; }
    bool Has(size_t count) const { return count <= Remaining(); }
    void Seek(size_t position) {
        if (position > data_.size())
            overrun_ = true;
        position_ = position;
    }
    void Skip(size_t count) {
        if (!Has(count)) {
            overrun_ = true;
            position_ = data_.size();
            return;
        }
        position_ += count;
    }
    // The next count bytes, or an empty view (and overrun) when fewer remain.
    ByteView Take(size_t count) {
        if (!Has(count)) {
            Skip(count);
            return {};
        }
        ByteView view = data_.subspan(position_, count);
        position_ += count;
        return view;
    }

    uint8_t U8() {
        return Load<uint8_t>([](const uint8_t* p) { return *p; });
    }
    uint16_t BE16() { return Load<uint16_t>(LoadBE16); }
    uint32_t BE32() { return Load<uint32_t>(LoadBE32); }
    uint16_t LE16() { return Load<uint16_t>(LoadLE16); }
    uint32_t LE32() { return Load<uint32_t>(LoadLE32); }
    int16_t BES16() { return static_cast<int16_t>(BE16()); }
    int32_t BES32() { return static_cast<int32_t>(BE32()); }
    int32_t LES32() { return static_cast<int32_t>(LE32()); }

private:
    template <class T, class F>
    T Load(F load) {
        if (!Has(sizeof(T))) {
            Skip(sizeof(T));
            return 0;
        }
        T value = load(data_.data() + position_);
        position_ += sizeof(T);
        return value;
    }

    ByteView data_;
    size_t position_;
    bool overrun_ = false;
};

// Appends integers and bytes to encoded output.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    size_t Size() const { return out_.size(); }
    void U8(uint8_t v) { out_.push_back(v); }
    void BE16(uint16_t v) { Store(v, StoreBigEndian<uint16_t>); }
    void BE32(uint32_t v) { Store(v, StoreBigEndian<uint32_t>); }
    void LE16(uint16_t v) { Store(v, StoreLittleEndian<uint16_t>); }
    void LE32(uint32_t v) { Store(v, StoreLittleEndian<uint32_t>); }
    void Append(ByteView bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void Zeros(size_t count) { out_.insert(out_.end(), count, 0); }
    // Overwrites a 16-bit number written earlier.
    void PatchBE16(size_t at, uint16_t v) { StoreBigEndian<uint16_t>(out_.data() + at, v); }

private:
    template <class T, class F>
    void Store(T v, F store) {
        uint8_t bytes[sizeof(T)];
        store(bytes, v);
        out_.insert(out_.end(), bytes, bytes + sizeof(T));
    }

    Bytes& out_;
};

// The pieces an encoder hands on to the file it streams into (EncodeOptions::streamInto): small, so that
// little of a large output is held beside the file. An output smaller than one stays whole in memory.
inline constexpr size_t kStreamedPiece = size_t{64} << 10;

// Hands the output written so far on to `into` once it holds a piece, keeping the vector's room for what
// follows. False when the file took less than all of it.
inline bool HandOnPiece(Bytes& out, MemoryFileWriter* into) {
    if (into == nullptr || out.size() < kStreamedPiece)
        return true;
    if (!into->Append(out))
        return false;
    out.clear();
    return true;
}

} // namespace vell::images
