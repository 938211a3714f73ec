/*
 * Serves TagLib's reads from an ID3ByteSource: the stream keeps its own position and a length
 * capped at the largest long, a seek only moves the position, and each readBlock reads at that
 * position through ReadAt and moves on by the bytes actually read.
 */
#include "media/id3/taglib/byte_source_stream.h"

#include <algorithm>
#include <limits>

namespace vell::id3 {

// A source larger than the largest long is reported as exactly that long.
ByteSourceStream::ByteSourceStream(ID3ByteSource& source)
    : source_(source),
      length_(static_cast<long>(std::min<uint64_t>(source.Size(), std::numeric_limits<long>::max()))) {}

TagLib::ByteVector ByteSourceStream::readBlock(unsigned long length) {
    // A read ends at the end of the data, as TagLib's own stream's does.
    const long available = std::max(0L, length_ - position_);
    const auto size =
        static_cast<unsigned int>(std::min<unsigned long>(length, static_cast<unsigned long>(available)));
    TagLib::ByteVector bytes(size, '\0');
    const size_t read = source_.ReadAt(static_cast<uint64_t>(position_),
                                       std::span(reinterpret_cast<uint8_t*>(bytes.data()), size));
    // The buffer was sized for the request; it shrinks to what ReadAt gave, so a failed read
    // returns no bytes and leaves the position where it was.
    bytes.resize(static_cast<unsigned int>(read));
    position_ += static_cast<long>(read);
    return bytes;
}

void ByteSourceStream::seek(long offset, Position origin) {
    const long base = origin == Beginning ? 0 : origin == Current ? position_ : length_;
    // A seek before the start stops at 0; one past the end is kept, and reads there return
    // nothing.
    position_ = std::max(0L, base + offset);
}

} // namespace vell::id3
