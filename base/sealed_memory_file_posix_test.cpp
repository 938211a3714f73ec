#include "base/large_buffer.h"
#include "base/sealed_memory_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace vell {
namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 5 + i / 4093 + 1);
    return bytes;
}

// The file holds the bytes, is sealed against every change, and maps back read-only; bytes given back as
// they are copied read as zeros afterwards (the mapped buffer's whole pages went back to the system),
// while the file keeps them.
TEST(SealedMemoryFile, HoldsTheBytesSealedAndCanGiveTheSourceBack) {
    constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    for (const size_t size : {size_t{0}, size_t{5000}, size_t{9} << 20}) {
        for (const bool giveBack : {false, true}) {
            SCOPED_TRACE(::testing::Message() << size << (giveBack ? " given back" : ""));
            const std::vector<uint8_t> expected = Pattern(size);
            LargeBuffer source(size, false);
            if (size > 0)
                std::memcpy(source.data(), expected.data(), size);
            UniqueFd file = giveBack ? NewMemoryFile() : MakeSealedMemoryFile(source.bytes());
            ASSERT_TRUE(file.Valid());
            if (giveBack) {
                ASSERT_TRUE(FillAndSealMemoryFile(file.Get(), source.bytes(), true));
            }
            EXPECT_EQ(fcntl(file.Get(), F_GET_SEALS) & kAllSeals, kAllSeals);
            struct stat st {};
            ASSERT_EQ(fstat(file.Get(), &st), 0);
            EXPECT_EQ(static_cast<size_t>(st.st_size), size);
            if (size == 0) {
                EXPECT_EQ(MapSealedMemoryFile(file.Get(), size), nullptr);
                continue;
            }
            const uint8_t* pages = MapSealedMemoryFile(file.Get(), size);
            ASSERT_NE(pages, nullptr);
            EXPECT_TRUE(std::equal(pages, pages + size, expected.begin()));
            LargeBuffer::AdoptMapped(const_cast<uint8_t*>(pages), size);
            if (source.IsMapped()) {
                const bool zero =
                    std::all_of(source.data(), source.data() + size, [](uint8_t b) { return b == 0; });
                EXPECT_EQ(zero, giveBack);
            }
        }
    }
}

// A writer's file holds what was appended with what was written over, sealed against every change; writing
// beyond what was appended is refused, as is anything once the file is sealed.
TEST(MemoryFileWriter, AppendsWritesOverAndSeals) {
    constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    MemoryFileWriter writer;
    ASSERT_TRUE(writer.Valid());
    std::vector<uint8_t> expected = Pattern(size_t{5} << 20);
    const size_t half = expected.size() / 2;
    ASSERT_TRUE(writer.Append(std::span(expected).first(half)));
    ASSERT_TRUE(writer.Append(std::span(expected).subspan(half)));
    const uint8_t mark[] = {0xAB, 0xCD};
    ASSERT_TRUE(writer.Overwrite(3, mark));
    expected[3] = 0xAB, expected[4] = 0xCD;
    EXPECT_FALSE(writer.Overwrite(expected.size() - 1, mark));
    EXPECT_EQ(writer.Size(), expected.size());

    const SealedBytes sealed = writer.Seal();
    ASSERT_TRUE(sealed.file.Valid());
    EXPECT_EQ(sealed.size, expected.size());
    EXPECT_EQ(fcntl(sealed.file.Get(), F_GET_SEALS) & kAllSeals, kAllSeals);
    EXPECT_TRUE(CopyOfSealedBytes(sealed) == expected);
    EXPECT_FALSE(writer.Valid());
    EXPECT_FALSE(writer.Append(mark));
    EXPECT_LT(::pwrite(sealed.file.Get(), mark, 2, 0), 0);
}

} // namespace
} // namespace vell
