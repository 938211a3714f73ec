/*
 * Tests the container reader over a 10-byte stream held in host binary data. It covers positioned
 * reads and what they answer at the end, and reads by offset that leave the position alone. It
 * also covers a host read that fails once the stream is removed, and opening an empty or a missing
 * stream.
 */
#include "media/bodies/metadata/id3_container_reader.h"

#include "hostapi/host.h"

#include <gtest/gtest.h>

#include <vector>

namespace vell::bodies {
namespace {

class ContainerReader : public ::testing::Test {
protected:
    void SetUp() override {
        // Ten bytes, so EndPosition is 10 and Open's probe reads the 4 at offset 9.
        bytes_ = {'I', 'D', '3', 4, 0, 0, 1, 2, 3, 4};
        ASSERT_EQ(data_.Add(host::QuadChar("MP3 "), bytes_), 0);
        ASSERT_EQ(reader_.Open(data_.get(), 0), 0);
    }
    std::vector<uint8_t> bytes_;
    host::BinaryData data_;
    KVSID3ContainerReader reader_;
};

TEST_F(ContainerReader, PositionsAndReads) {
    EXPECT_EQ(reader_.BeginningPosition(), 0u);
    EXPECT_EQ(reader_.EndPosition(), 10u);
    EXPECT_EQ(reader_.PeekChar(), uint32_t{'I'});
    EXPECT_EQ(reader_.CurrentPosition(), 0u);
    EXPECT_EQ(reader_.ReadChar(), uint32_t{'I'});
    uint8_t two[2] = {};
    EXPECT_EQ(reader_.ReadChars(two, 2), 2u);
    EXPECT_EQ(two[1], '3');
    EXPECT_EQ(reader_.RemainingBytes(), 7u);
    // After ReadChar and the 2-byte read the position is 3; skipping 5 lands on 8, leaving the 3
    // and 4 for the 8-byte read below.
    EXPECT_EQ(reader_.SkipChars(5), 5u);
    EXPECT_EQ(reader_.CurrentPosition(), 8u);
    // A read past the end reads what is left.
    uint8_t rest[8] = {};
    EXPECT_EQ(reader_.ReadChars(rest, 8), 2u);
    EXPECT_EQ(rest[1], 4);
    EXPECT_TRUE(reader_.AtEnd());
}

TEST_F(ContainerReader, WhatItAnswersAtTheEnd) {
    reader_.SetCurrentPosition(10);
    EXPECT_EQ(reader_.ReadChar(), KVSID3ContainerReader::kReadCharAtEnd);
    EXPECT_EQ(reader_.PeekChar(), KVSID3ContainerReader::kPeekCharAtEnd);
    // SkipChars stops at once at the end, whatever count it is asked for.
    EXPECT_EQ(reader_.SkipChars(100), 0u);
    reader_.SetCurrentPosition(50);
    EXPECT_EQ(reader_.RemainingBytes(), 0u);
    EXPECT_TRUE(reader_.AtEnd());
}

// The module's reads: at any offset, short at the end, and the position left where it was.
TEST_F(ContainerReader, ReadsAtOffsetsForTheModule) {
    EXPECT_EQ(reader_.Size(), 10u);
    reader_.SetCurrentPosition(3);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(reader_.ReadAt(8, bytes), 2u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 4);
    EXPECT_EQ(reader_.ReadAt(0, bytes), 4u);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(reader_.ReadAt(10, bytes), 0u);
    EXPECT_EQ(reader_.CurrentPosition(), 3u);
}

TEST_F(ContainerReader, AFailedHostReadEndsTheData) {
    // The reader still holds its old size of 10, so only the failure of the host read moves it to
    // the end.
    data_.RemoveAll(); // the stream goes away under the reader
    uint8_t byte = 0;
    EXPECT_EQ(reader_.ReadChars(&byte, 1), 0u);
    EXPECT_TRUE(reader_.AtEnd());
    EXPECT_EQ(reader_.ReadChar(), KVSID3ContainerReader::kReadCharAtEnd);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(reader_.ReadAt(0, bytes), 0u);
}

TEST(ContainerReaderOpen, AnEmptyStreamAndAMissingOne) {
    host::BinaryData data;
    ASSERT_EQ(data.Add(host::QuadChar("MP3 "), 0, nullptr), 0);
    KVSID3ContainerReader reader;
    EXPECT_EQ(reader.Open(data.get(), 0), 0);
    EXPECT_TRUE(reader.AtEnd());
    // Stream 3 is not there, so Open answers a non-zero status; because Open resets its state
    // first, the size is then 0.
    EXPECT_NE(reader.Open(data.get(), 3), 0);
    EXPECT_EQ(reader.Size(), 0u);
}

} // namespace
} // namespace vell::bodies
