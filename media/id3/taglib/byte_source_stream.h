// A read-only TagLib stream over the plain byte source the caller reads the data through (a file's
// descriptor, a stream of the host's binary data).
#pragma once

#include "media/id3/id3_tags.h"

#include <taglib/tiostream.h>

namespace vell::id3 {

class ByteSourceStream : public TagLib::IOStream {
public:
    // The source must outlive the stream; its size is read once, as the data is only read.
    explicit ByteSourceStream(ID3ByteSource& source);

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
    void removeBlock(unsigned long = 0, unsigned long = 0) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position origin = Beginning) override;
    long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long) override {}

private:
    ID3ByteSource& source_;
    long length_ = 0;
    long position_ = 0;
};

} // namespace vell::id3
