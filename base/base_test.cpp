/*
 * Unit tests of the base layer: large buffers on both sides of their heap-and-mapped border,
 * four-character codes, byte-order loads and stores, statuses and results, sequential and
 * positioned file transfers, and environment variables. Each test builds its inputs, runs the
 * helper under test and checks the result against values worked out by hand. A change to a helper
 * that alters bytes, sizes, codes or file positions therefore fails here.
 */
#include "base/byte_order.h"
#include "base/environment.h"
#include "base/fourcc.h"
#include "base/io.h"
#include "base/large_buffer.h"
#include "base/status.h"
#include "base/test_files.h"
#include "base/unique_fd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace vell {
namespace {

// Small and large blocks alike: zero-filled when asked, writable throughout, and moved without a copy.
TEST(LargeBuffer, GivesZeroedOrWritableBlocksOfEverySize) {
    // The sizes are empty, small, and on each side of kMappedFrom, so both ways of getting storage
    // are checked.
    for (size_t size :
         {size_t{0}, size_t{100}, LargeBuffer::kMappedFrom - 1, LargeBuffer::kMappedFrom + 4097}) {
        SCOPED_TRACE(size);
        LargeBuffer zeroed(size, true);
        ASSERT_EQ(zeroed.size(), size);
        EXPECT_TRUE(std::all_of(zeroed.data(), zeroed.data() + size, [](uint8_t b) { return b == 0; }));
        LargeBuffer written(size, false);
        std::fill(written.bytes().begin(), written.bytes().end(), uint8_t{0x5A});
        const uint8_t* bytes = written.data();
        // The moved-to buffer must report the same data pointer, which shows the bytes were handed
        // over rather than copied; the source is left empty.
        LargeBuffer moved(std::move(written));
        EXPECT_EQ(moved.data(), bytes);
        EXPECT_EQ(written.size(), 0u);
        if (size > 0) {
            EXPECT_EQ(moved.data()[size - 1], 0x5A);
        }
        // Moving back by assignment must hand over the same block again.
        written = std::move(moved);
        EXPECT_EQ(written.data(), bytes);
    }
}

// Resizing keeps the bytes that remain and zero-fills the new ones, across the border between heap and
// mapped blocks both ways.
TEST(LargeBuffer, ResizeKeepsTheBytesAndZeroesTheNewOnes) {
    constexpr size_t kMapped = LargeBuffer::kMappedFrom;
    struct Case {
        size_t from;
        size_t to;
    };
    // The cases grow from heap to mapped, shrink from mapped to heap, and grow or shrink within
    // one kind.
    for (const Case& c :
         {Case{0, 100}, Case{100, 5000}, Case{5000, 100}, Case{5000, kMapped + 1},
          Case{kMapped, 3 * kMapped + 4097}, Case{3 * kMapped, kMapped + 1}, Case{3 * kMapped, 100}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        LargeBuffer buffer(c.from, false);
        for (size_t i = 0; i < c.from; ++i)
            buffer.data()[i] = uint8_t(i % 251 + 1);
        buffer.Resize(c.to);
        ASSERT_EQ(buffer.size(), c.to);
        const size_t kept = std::min(c.from, c.to);
        // Counting the wrong bytes gives one failure per case instead of one per byte.
        size_t wrong = 0;
        for (size_t i = 0; i < c.to; ++i)
            wrong += buffer.data()[i] != (i < kept ? uint8_t(i % 251 + 1) : 0);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(FourCC, PacksBigEndianAndRoundTripsItsBytes) {
    constexpr FourCC png("PNGf");
    // The static_assert proves the packing happens at compile time, with the first character in
    // the high byte.
    static_assert(png.value() == 0x504E4766);
    EXPECT_EQ(png.Text(), "PNGf");
    EXPECT_EQ(FourCC::FromText("snd "), FourCC("snd "));
    EXPECT_EQ(FourCC::FromText("\xA9nam")->value(), 0xA96E616Du); // high bytes stay unsigned
    // Three or five characters are refused; only exactly four make a code.
    EXPECT_FALSE(FourCC::FromText("MP3"));
    EXPECT_FALSE(FourCC::FromText("JPEGs"));
    EXPECT_LT(FourCC("AAAA"), FourCC("AAAB"));
}

TEST(ByteOrder, LoadsAndStoresBothOrders) {
    std::array<uint8_t, 8> bytes{};
    StoreBigEndian<uint32_t>(bytes.data(), 0x11223344);
    EXPECT_EQ((std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}),
              (std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(LoadBE32(bytes.data()), 0x11223344u);
    EXPECT_EQ(LoadLE32(bytes.data()), 0x44332211u);
    StoreLittleEndian<uint64_t>(bytes.data(), 0x0102030405060708ull);
    EXPECT_EQ(bytes[0], 0x08);
    EXPECT_EQ(LoadLE64(bytes.data()), 0x0102030405060708ull);
    // A negative value survives the round trip, so the conversions in the loops keep the sign.
    StoreBigEndian<int16_t>(bytes.data(), -2);
    EXPECT_EQ(LoadBigEndian<int16_t>(bytes.data()), -2);
}

// Whole sample buffers: every length around the four-sample step, both orders, negative values, and
// the same bytes as the one-value stores and loads.
TEST(ByteOrder, SampleBuffersInBothOrders) {
    // When bytes are swapped, 0, 1 and 3 use only the byte-by-byte tail, 4 and 8 only the
    // four-sample word steps, and 5 and 11 both.
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(8), size_t(11)}) {
        std::vector<int16_t> samples(n);
        for (size_t i = 0; i < n; ++i)
            samples[i] = int16_t(i % 2 ? -1 - int(i) * 4099 : int(i) * 257 + 1);
        for (bool big : {false, true}) {
            // One guard byte of 0xAB after the 2n sample bytes catches a store that runs past the
            // end.
            std::vector<uint8_t> bytes(n * 2 + 1, 0xAB);
            StoreSamples16(bytes.data(), samples.data(), n, big);
            std::vector<int16_t> back(n);
            for (size_t i = 0; i < n; ++i) {
                const uint16_t expected = uint16_t(samples[i]);
                // Each stored pair must match what the one-value loads read for the same value
                // taken as uint16_t.
                EXPECT_EQ(big ? LoadBE16(&bytes[2 * i]) : LoadLE16(&bytes[2 * i]), expected) << n << " " << i;
            }
            EXPECT_EQ(bytes[n * 2], 0xAB) << "written past the end";
            LoadSamples16(back.data(), bytes.data(), n, big);
            EXPECT_EQ(back, samples) << n << (big ? " big" : " little");
        }
    }
}

TEST(Status, CarriesCodeAndMessage) {
    EXPECT_TRUE(Status::Ok().ok());
    Status failure(err::kFileNotFound, "no such file");
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(failure.code(), -43);
    EXPECT_EQ(failure.message(), "no such file");

    Result<std::string> text = std::string("abc");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "abc");
    EXPECT_EQ(text.code(), 0);
    Result<std::string> missing = err::kParamError;
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.code(), -50);
    // With an integer value, a code must be given as a Status.
    Result<int32_t> number = 7;
    Result<int32_t> failed = Status(err::kMemoryFull);
    EXPECT_EQ(*number, 7);
    EXPECT_EQ(failed.code(), -108);
}

// Returns early with the given code when it is a failure; otherwise it falls through to
// kUnknownError, so the two paths give different codes.
Status Chain(int32_t code) {
    VELL_RETURN_IF_ERROR(Status(code));
    return Status(err::kUnknownError);
}

TEST(Status, ReturnIfErrorPassesTheFailureOn) {
    EXPECT_EQ(Chain(err::kDiskFull).code(), err::kDiskFull);
    EXPECT_EQ(Chain(err::kNoError).code(), err::kUnknownError);
}

TEST(Io, TransfersEverythingThroughAPipeInSmallPieces) {
    auto [readEnd, writeEnd] = MakePipe();
    ASSERT_TRUE(readEnd.Valid() && writeEnd.Valid());
    std::vector<uint8_t> sent(1 << 20);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = uint8_t(i * 31);
    // The writer runs on its own thread so the read drains the pipe while 1 MiB is written. It
    // closes its end when done, so the reader meets the end of the data.
    std::thread writer([&] {
        EXPECT_TRUE(WriteAll(writeEnd.Get(), sent).Complete(sent.size()));
        writeEnd.Reset();
    });
    // Ten spare bytes make the read ask for more than is sent, so it must stop at the end of the
    // data.
    std::vector<uint8_t> got(sent.size() + 10);
    IoOutcome read = ReadAll(readEnd.Get(), got);
    writer.join();
    EXPECT_EQ(read.error, 0);
    ASSERT_EQ(read.done, sent.size()); // the end of the data ends the read short, without an error
    got.resize(read.done);
    EXPECT_EQ(got, sent);
}

TEST(Io, PositionedTransfersAndErrors) {
    UniqueFd fd = MakeTemporaryFile();
    ASSERT_TRUE(fd.Valid());
    const std::string text = "0123456789";
    // Writing at offset 100 in an empty file leaves the file 110 bytes long.
    ASSERT_TRUE(
        PwriteAll(fd.Get(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 100)
            .Complete(text.size()));
    std::array<uint8_t, 4> part{};
    ASSERT_TRUE(PreadAll(fd.Get(), part, 103).Complete(4));
    EXPECT_EQ(std::string(part.begin(), part.end()), "3456");
    // From offset 108 only 2 of the 4 requested bytes remain before the end at 110.
    EXPECT_EQ(PreadAll(fd.Get(), part, 108).done, 2u);
    // -1 is no descriptor, so the write fails with EBADF.
    EXPECT_EQ(WriteAll(-1, text.data(), text.size()).error, EBADF);
}

// A positioned transfer leaves the file's position where the sequential writes left it, as a movie's
// writer relies on when it fills in a header's size before it appends the index.
TEST(Io, PositionedTransfersKeepTheFilePosition) {
    UniqueFd fd = MakeTemporaryFile();
    ASSERT_TRUE(fd.Valid());
    ASSERT_TRUE(WriteAll(fd.Get(), "abcdef", 6).Complete(6));
    const std::array<uint8_t, 1> mark{'Z'};
    ASSERT_TRUE(PwriteAll(fd.Get(), mark, 1).Complete(1));
    std::array<uint8_t, 2> part{};
    ASSERT_TRUE(PreadAll(fd.Get(), part, 2).Complete(2));
    // The sequential position is still 6 after the positioned calls, so "gh" lands after "f": 6 +
    // 2 = 8 bytes, "aZcdefgh".
    ASSERT_TRUE(WriteAll(fd.Get(), "gh", 2).Complete(2));
    std::array<uint8_t, 9> whole{};
    EXPECT_EQ(PreadAll(fd.Get(), whole, 0).done, 8u);
    EXPECT_EQ(std::string(whole.begin(), whole.begin() + 8), "aZcdefgh");
}

TEST(Environment, SetsReadsAndRemovesUtf8Values) {
    const char* name = "VELL_BASE_TEST_VARIABLE";
    ASSERT_TRUE(SetEnv(name, "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC"));
    EXPECT_EQ(GetEnv(name), "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC"); // not in any single-byte code page
    ASSERT_TRUE(SetEnv(name, nullptr));
    EXPECT_FALSE(GetEnv(name));
    EXPECT_FALSE(SetEnv("A=B", "x"));
}

} // namespace
} // namespace vell
