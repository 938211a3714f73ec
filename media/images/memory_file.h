// A file in memory for the codec libraries that read and write through callbacks (libtiff, OpenJPEG):
// bytes to read, or an output that grows as it is written, with a position that can be moved.
#pragma once

#include "media/images/image.h"

#include <algorithm>
#include <cstring>

namespace vell::images {

class MemoryFile {
public:
    explicit MemoryFile(ByteView data) : data_(data) {}
    explicit MemoryFile(Bytes& output) : output_(&output) {}

    uint64_t Size() const { return output_ != nullptr ? output_->size() : data_.size(); }
    uint64_t Position() const { return position_; }

    size_t Read(void* out, size_t count) {
        const uint8_t* bytes = output_ != nullptr ? output_->data() : data_.data();
        const size_t done =
            position_ < Size() ? static_cast<size_t>(std::min<uint64_t>(count, Size() - position_)) : 0;
        if (done > 0)
            std::memcpy(out, bytes + position_, done);
        position_ += done;
        return done;
    }

    // Writes at the position, growing the output as needed; 0 for a file that is only read.
    size_t Write(const void* in, size_t count) {
        if (output_ == nullptr)
            return 0;
        try {
            if (position_ + count > output_->size())
                output_->resize(position_ + count);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        std::memcpy(output_->data() + position_, in, count);
        position_ += count;
        return count;
    }

    // Any position from 0 on; a later write fills the gap with zeros.
    bool Seek(uint64_t position) {
        if (position > kMaxImageDataBytes * 4)
            return false;
        position_ = position;
        return true;
    }

private:
    ByteView data_;
    Bytes* output_ = nullptr;
    uint64_t position_ = 0;
};

} // namespace vell::images
