/*
 * An ID3 byte source that reads a descriptor with positioned reads. The UniqueFd constructor
 * delegates to the int one, then keeps the descriptor so Close can release it; a borrowed
 * descriptor is never closed.
 */
#include "media/bodies/metadata/descriptor_source.h"

#include "base/io.h"

#include <sys/stat.h>

#include <utility>

namespace vell::bodies {

DescriptorSource::DescriptorSource(UniqueFd fd) : DescriptorSource(fd.Get()) {
    owned_ = std::move(fd);
}

DescriptorSource::DescriptorSource(int fd) : fd_(fd) {
    struct stat info {};
    // Size stays 0 for a negative descriptor, a failed fstat or an empty file.
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && info.st_size > 0)
        size_ = static_cast<uint64_t>(info.st_size);
}

size_t DescriptorSource::ReadAt(uint64_t offset, std::span<uint8_t> into) {
    if (fd_ < 0)
        return 0;
    // Answers the bytes actually read, so a read past the end is short or empty.
    return PreadAll(fd_, into, offset).done;
}

void DescriptorSource::Close() {
    if (owned_.Valid()) {
        owned_.Reset();
        fd_ = -1;
    }
}

} // namespace vell::bodies
