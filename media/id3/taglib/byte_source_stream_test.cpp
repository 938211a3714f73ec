/*
 * Checks ByteSourceStream over a ten-byte text source: seeks from each origin followed by a read,
 * reads that carry on from the last position, and write methods that leave the data as it was.
 */
#include "media/id3/taglib/byte_source_stream.h"

#include "media/id3/taglib/text_source.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::id3 {
namespace {

using testing::TextSource;

std::string Text(const TagLib::ByteVector& bytes) {
    return std::string(bytes.data(), bytes.size());
}

// Reads go on from where the last one or a seek left off, and stop at the end of the data.
TEST(ByteSourceStream, SeeksAndReadsAsTagLibsOwnStream) {
    struct Case {
        long offset;
        TagLib::IOStream::Position origin;
        unsigned long length;
        std::string read;
        long after;
    };
    // Traced: End -3 puts the position at 7, so a 10-byte read gives "789" and tell is 10; End +4
    // puts it at 14, where the bytes left are max(0, 10 - 14) = 0; Beginning -5 clamps to 0 and
    // reads "0".
    const Case cases[] = {
        {0, TagLib::IOStream::Beginning, 4, "0123", 4}, {2, TagLib::IOStream::Beginning, 3, "234", 5},
        {-3, TagLib::IOStream::End, 10, "789", 10},     {4, TagLib::IOStream::End, 2, "", 14},
        {-5, TagLib::IOStream::Beginning, 1, "0", 1},
    };
    TextSource source("0123456789");
    for (const Case& c : cases) {
        // A new stream for each case, so each seek starts from position 0.
        ByteSourceStream stream(source);
        ASSERT_TRUE(stream.isOpen());
        EXPECT_EQ(stream.length(), 10);
        stream.seek(c.offset, c.origin);
        EXPECT_EQ(Text(stream.readBlock(c.length)), c.read) << c.offset << " " << c.origin;
        EXPECT_EQ(stream.tell(), c.after) << c.offset << " " << c.origin;
    }
    ByteSourceStream stream(source);
    stream.readBlock(3);
    // The read of 3 leaves the position at 3, so Current +2 moves it to 5 and the next read gives
    // "56".
    stream.seek(2, TagLib::IOStream::Current);
    EXPECT_EQ(Text(stream.readBlock(2)), "56");
}

// The stream never writes: the data stays as it was.
TEST(ByteSourceStream, LeavesTheDataAsItWas) {
    TextSource source("abc");
    ByteSourceStream stream(source);
    EXPECT_TRUE(stream.readOnly());
    stream.writeBlock(TagLib::ByteVector("xyz"));
    stream.insert(TagLib::ByteVector("q"), 0, 1);
    stream.removeBlock(0, 2);
    stream.truncate(0);
    stream.seek(0);
    EXPECT_EQ(Text(stream.readBlock(10)), "abc");
}

} // namespace
} // namespace vell::id3
