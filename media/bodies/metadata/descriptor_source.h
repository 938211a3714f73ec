// The bytes of an open file descriptor as the ID3 module reads them: the file that was checked to be a
// plain file is the one read, on every platform.
#pragma once

#include "base/unique_fd.h"
#include "media/id3/id3_tags.h"

#include <cstdint>

namespace vell::bodies {

class DescriptorSource : public id3::ID3ByteSource {
public:
    // Takes the descriptor; its size is read once, as the file is only read.
    explicit DescriptorSource(UniqueFd fd);
    // Reads a descriptor the caller keeps open for as long as the source is read.
    explicit DescriptorSource(int fd);

    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, std::span<uint8_t> into) override;

    // Closes a descriptor the source took: later reads answer nothing.
    void Close();

private:
    UniqueFd owned_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace vell::bodies
