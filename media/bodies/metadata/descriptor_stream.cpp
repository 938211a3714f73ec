/*
 * A TagLib stream that reads through positioned reads at its own position_, so the descriptor's
 * file offset is never used. The length is fixed when the stream is made, and seek and readBlock
 * work only against that length.
 */
#include "media/bodies/metadata/descriptor_stream.h"

#include "base/io.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace vell::bodies {

DescriptorStream::DescriptorStream(UniqueFd fd) : fd_(std::move(fd)) {
    struct stat info {};
    // A size beyond the range of long is clamped to its maximum, as TagLib counts in long.
    if (fd_.Valid() && fstat(fd_.Get(), &info) == 0)
        length_ = static_cast<long>(std::min<int64_t>(info.st_size, std::numeric_limits<long>::max()));
}

TagLib::ByteVector DescriptorStream::readBlock(unsigned long length) {
    // A read ends at the end of the file, as TagLib's own stream's does.
    const long available = std::max(0L, length_ - position_);
    const auto size =
        static_cast<unsigned int>(std::min<unsigned long>(length, static_cast<unsigned long>(available)));
    TagLib::ByteVector bytes(size, '\0');
    const IoOutcome read = PreadAll(fd_.Get(), std::span(reinterpret_cast<uint8_t*>(bytes.data()), size),
                                    static_cast<uint64_t>(position_));
    // A short or failed read shrinks the block, and the position advances only by what came back.
    bytes.resize(static_cast<unsigned int>(read.done));
    position_ += static_cast<long>(read.done);
    return bytes;
}

void DescriptorStream::seek(long offset, Position origin) {
    // End counts from the length read at construction, not the file's current size.
    const long base = origin == Beginning ? 0 : origin == Current ? position_ : length_;
    // A target before the start clamps to 0; a target past the end is kept, and later reads answer
    // nothing.
    position_ = std::max(0L, base + offset);
}

} // namespace vell::bodies
