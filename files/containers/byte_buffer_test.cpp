/*
 * Tests ByteBuffer's terminator rule across Allocate, Resize, Append and ShrinkToFit, its answers
 * when a size cannot be had, and the states that move assignment and Free leave behind. Each test
 * builds its own buffer and reads it back through Text as a std::string of exactly Size() bytes,
 * so embedded zero bytes are compared as well.
 */
#include "files/containers/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace vell::files {
namespace {

std::string Text(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

TEST(ByteBuffer, AllocateGivesZeroedBytesAndATerminator) {
    ByteBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Tag(), 0);
    ASSERT_EQ(buffer.Allocate(5), 0);
    EXPECT_EQ(Text(buffer), std::string(5, '\0'));
    // Index 5 is the terminator, one past the five zeroed bytes.
    EXPECT_EQ(buffer.Data()[5], 0);

    // Allocate(0) still allocates the terminator's byte, so Data() is non-null.
    ASSERT_EQ(buffer.Allocate(0), 0);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Data()[0], 0) << "an empty buffer still reads as an empty text";
}

TEST(ByteBuffer, ResizeKeepsTheBytesThatRemainAndZeroesNewOnes) {
    ByteBuffer buffer;
    // A default buffer has no data, so this Resize takes the path that skips the copy.
    ASSERT_EQ(buffer.Resize(3), 0);
    std::memcpy(buffer.Data(), "abc", 3);
    ASSERT_EQ(buffer.Resize(6), 0);
    EXPECT_EQ(Text(buffer), std::string("abc\0\0\0", 6));
    // Shrinking to 2 keeps "ab" and puts the terminator where 'c' was.
    ASSERT_EQ(buffer.Resize(2), 0);
    EXPECT_EQ(Text(buffer), "ab");
    EXPECT_EQ(buffer.Data()[2], 0);
}

TEST(ByteBuffer, ASizeThatCannotBeHadAnswersNoMemoryAndKeepsResizedContents) {
    ByteBuffer buffer;
    ASSERT_EQ(buffer.Resize(2), 0);
    std::memcpy(buffer.Data(), "ok", 2);
    // BytesAndTerminator rejects UINT64_MAX before allocating; Resize keeps the old contents,
    // while Allocate below has already released them and leaves size 0.
    EXPECT_EQ(buffer.Resize(std::numeric_limits<uint64_t>::max()), err::kMemoryFull);
    EXPECT_EQ(Text(buffer), "ok");
    EXPECT_EQ(buffer.Allocate(std::numeric_limits<uint64_t>::max()), err::kMemoryFull);
    EXPECT_EQ(buffer.Size(), 0u);
}

// Blocks appended one after another, from a small heap block to a large mapped one: every byte where
// it was put, and the zero behind the last one, also once the room left over is given back.
TEST(ByteBuffer, AppendedBlocksFollowOneAnotherWithATerminator) {
    ByteBuffer buffer;
    std::string expected;
    // Each block is 16 KiB shortened by n % 7 bytes, so lengths vary and the 400 blocks add up to
    // a little under 6.6 MB, far past the first 64 KiB of room.
    std::string block(16 << 10, '\0');
    for (int n = 0; n < 400; ++n) {
        std::fill(block.begin(), block.end(), char('a' + n % 26));
        ASSERT_EQ(buffer.Append({reinterpret_cast<const uint8_t*>(block.data()), block.size() - n % 7}), 0);
        expected.append(block, 0, block.size() - n % 7);
        // Checked after every append, since each one writes the terminator again at the new size.
        ASSERT_EQ(buffer.Data()[buffer.Size()], 0) << n;
    }
    // EXPECT_TRUE on == reports a mismatch without printing both multi-megabyte strings.
    EXPECT_TRUE(Text(buffer) == expected);
    ASSERT_EQ(buffer.ShrinkToFit(), 0);
    EXPECT_TRUE(Text(buffer) == expected);
    EXPECT_EQ(buffer.Data()[buffer.Size()], 0);
    // An empty span returns before any change, so the size stays the same.
    EXPECT_EQ(buffer.Append({}), 0);
    EXPECT_EQ(buffer.Size(), expected.size());

    // Nothing appended: the zero is there all the same once the buffer is finished.
    ByteBuffer empty;
    ASSERT_EQ(empty.Append({}), 0);
    ASSERT_EQ(empty.ShrinkToFit(), 0);
    // ShrinkToFit on a buffer that never held data goes through Allocate(0), which gives the
    // non-null terminator.
    ASSERT_NE(empty.Data(), nullptr);
    EXPECT_EQ(empty.Data()[0], 0);
    EXPECT_EQ(empty.Size(), 0u);
}

TEST(ByteBuffer, AssignmentTakesTheOtherBuffersDataOver) {
    ByteBuffer source;
    ASSERT_EQ(source.Resize(4), 0);
    std::memcpy(source.Data(), "data", 4);
    const uint8_t* bytes = source.Data();

    ByteBuffer target;
    ASSERT_EQ(target.Allocate(100), 0);
    target = std::move(source);
    // The same pointer shows the bytes moved over rather than being copied, replacing target's own
    // 100 bytes.
    EXPECT_EQ(target.Data(), bytes);
    EXPECT_EQ(Text(target), "data");
    EXPECT_EQ(source.Size(), 0u);      // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(source.Data(), nullptr); // NOLINT(bugprone-use-after-move)
}

TEST(ByteBuffer, FreeReleasesTheDataAndMarksTheTag) {
    ByteBuffer buffer;
    ASSERT_EQ(buffer.Allocate(8), 0);
    buffer.Free();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    // Free is the only call in these tests that sets the freed tag; a default buffer's tag is 0.
    EXPECT_EQ(buffer.Tag(), ByteBuffer::kTagFreed);
}

} // namespace
} // namespace vell::files
