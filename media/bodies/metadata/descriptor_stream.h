// A read-only TagLib stream over an open file descriptor: the file that was checked to be a plain file is
// the one read, on every platform (TagLib's own stream takes no descriptor on Windows).
#pragma once

#include "base/unique_fd.h"

#include <taglib/tiostream.h>

#include <cstdint>

namespace vell::bodies {

class DescriptorStream : public TagLib::IOStream {
public:
    // Takes the descriptor; its size is read once, as the file is only read.
    explicit DescriptorStream(UniqueFd fd);

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
    void removeBlock(unsigned long = 0, unsigned long = 0) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return fd_.Valid(); }
    void seek(long offset, Position origin = Beginning) override;
    long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long) override {}

    // Closes the descriptor: later reads answer nothing.
    void Close() { fd_.Reset(); }

private:
    UniqueFd fd_;
    long length_ = 0;
    long position_ = 0;
};

} // namespace vell::bodies
