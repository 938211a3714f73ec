/*
 * Checks that LargeBuffer::MapFileBehindZeros gives zeros followed by the first bytes of a sealed
 * memory file, and refuses files that could still change or are too short. Each case fills a memfd
 * with a pattern, seals it, maps it and checks the zero front and the content. It then overwrites
 * the buffer and maps the file again to show the file kept its bytes.
 */
#include "base/large_buffer.h"
#include "base/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace vell {
namespace {

// A memory file holding the bytes, sealed with the seals given.
UniqueFd MemoryFile(const std::vector<uint8_t>& bytes, int seals) {
    // MFD_ALLOW_SEALING is needed for the F_ADD_SEALS call below to succeed.
    UniqueFd fd(memfd_create("large-buffer-test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_TRUE(fd.Valid());
    EXPECT_EQ(write(fd.Get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (seals != 0) {
        EXPECT_EQ(fcntl(fd.Get(), F_ADD_SEALS, seals), 0);
    }
    return fd;
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(LargeBuffer, MapsASealedFileBehindZerosWithoutChangingIt) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    struct Case {
        size_t fileSize;
        size_t size;
        size_t front;
    };
    // Cases: an unaligned front and size, a full page of zeros, a mapping shorter than its file, a
    // front over a page before a short file, and an empty file.
    for (const Case c : {Case{3 * page + 5, 3 * page + 5, 508}, Case{page, page, page},
                         Case{10 * page, 4 * page + 1, 0}, Case{100, 100, page + 1}, Case{0, 0, 512}}) {
        SCOPED_TRACE(::testing::Message() << c.fileSize << " " << c.size << " " << c.front);
        const std::vector<uint8_t> content = Pattern(c.fileSize);
        UniqueFd fd = MemoryFile(content, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
        std::optional<LargeBuffer> mapped = LargeBuffer::MapFileBehindZeros(fd.Get(), c.size, c.front);
        ASSERT_TRUE(mapped.has_value());
        EXPECT_FALSE(mapped->IsMapped()); // not a block that can be handed over
        ASSERT_EQ(mapped->size(), c.front + c.size);
        EXPECT_EQ(std::vector<uint8_t>(mapped->data(), mapped->data() + c.front),
                  std::vector<uint8_t>(c.front));
        EXPECT_TRUE(
            std::equal(content.begin(), content.begin() + std::ptrdiff_t(c.size), mapped->data() + c.front));

        // Writes stay in the buffer: the file keeps its bytes.
        if (mapped->size() > 0)
            std::memset(mapped->data(), 0xEE, mapped->size());
        LargeBuffer moved(std::move(*mapped));
        // Mapped again with no front right after every byte of the first buffer became 0xEE:
        // matching content shows the writes never reached the file.
        std::optional<LargeBuffer> again = LargeBuffer::MapFileBehindZeros(fd.Get(), c.size, 0);
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(std::equal(content.begin(), content.begin() + std::ptrdiff_t(c.size), again->data()));
        moved.Resize(moved.size() + 10); // copied into memory of its own
        // Every case has front + size above zero, so byte 0 held 0xEE; reading it after the grow
        // shows the written bytes moved with the buffer.
        EXPECT_EQ(moved.data()[0], c.front + c.size > 0 ? 0xEE : 0);
    }
}

// Needs both F_SEAL_SHRINK and F_SEAL_WRITE and at least the requested size: no seals, a shrink
// seal alone, one byte too many, or descriptor -1 each give nothing.
TEST(LargeBuffer, RefusesToMapAFileThatCouldShrinkOrChangeOrIsShort) {
    const std::vector<uint8_t> content = Pattern(8192);
    UniqueFd unsealed = MemoryFile(content, 0);
    EXPECT_FALSE(LargeBuffer::MapFileBehindZeros(unsealed.Get(), content.size(), 0).has_value());
    UniqueFd writable = MemoryFile(content, F_SEAL_SHRINK);
    EXPECT_FALSE(LargeBuffer::MapFileBehindZeros(writable.Get(), content.size(), 0).has_value());
    UniqueFd sealed = MemoryFile(content, F_SEAL_SHRINK | F_SEAL_WRITE);
    EXPECT_FALSE(LargeBuffer::MapFileBehindZeros(sealed.Get(), content.size() + 1, 0).has_value());
    EXPECT_TRUE(LargeBuffer::MapFileBehindZeros(sealed.Get(), content.size(), 0).has_value());
    EXPECT_FALSE(LargeBuffer::MapFileBehindZeros(-1, 10, 0).has_value());
}

} // namespace
} // namespace vell
