#include "hostapi/host.h"
#include "objects/binary_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BinaryData, StreamsKeepTheirOrderTypesAndBytes) {
    host::BinaryData data;
    EXPECT_EQ(data.Add(host::QuadChar("JPEG"), std::vector<uint8_t>{0xFF, 0xD8, 0xFF}), kHostStatusNoError);
    EXPECT_EQ(data.Add(host::QuadChar("DPI_"), std::vector<uint8_t>{}), kHostStatusNoError);
    EXPECT_EQ(data.Add(host::QuadChar("TEXT"), std::vector<uint8_t>{'h', 'i'}), kHostStatusNoError);

    EXPECT_EQ(data.GetCount(), 3);
    EXPECT_EQ(data.GetTotalSize(), 5u);
    EXPECT_EQ(data.GetIndex(host::QuadChar("TEXT")), 2);
    EXPECT_EQ(data.GetIndex(host::QuadChar("PNGf")), -1);
    EXPECT_EQ(data.GetTypeCode(0), 0x4A504547u);
    EXPECT_EQ(data.GetSize(1), 0u);
    EXPECT_EQ(data.GetBytes(2), (std::vector<uint8_t>{'h', 'i'}));

    uint8_t two[2] = {};
    EXPECT_EQ(data.GetData(0, 1, 2, two), kHostStatusNoError);
    EXPECT_EQ(two[0], 0xD8);
    EXPECT_EQ(two[1], 0xFF);

    EXPECT_TRUE(data.Remove(host::QuadChar("DPI_")));
    EXPECT_FALSE(data.Remove(host::QuadChar("DPI_")));
    EXPECT_EQ(data.GetIndex(host::QuadChar("TEXT")), 1);
    data.RemoveAll();
    EXPECT_EQ(data.GetCount(), 0);
}

TEST(BinaryData, AddRefusesADuplicateTypeAndOversizedStreams) {
    host::BinaryData data;
    data.Add(host::QuadChar("FILE"), std::vector<uint8_t>{1});
    EXPECT_NE(data.Add(host::QuadChar("FILE"), std::vector<uint8_t>{2, 3}), kHostStatusNoError);
    EXPECT_EQ(data.GetCount(), 1);
    EXPECT_EQ(data.GetBytes(0), std::vector<uint8_t>{1});

    // The size is checked before a single byte is read.
    const uint8_t byte = 0;
    EXPECT_EQ(data.Add(host::QuadChar("MOV "), 0x80000001u, &byte), kHostStatusOutOfRange);
    EXPECT_EQ(data.Add(host::QuadChar("MOV "), 1, nullptr), kHostStatusInvalid);
    EXPECT_EQ(data.GetCount(), 1);
}

TEST(BinaryData, GetDataRefusesRangesBeyondTheStream) {
    host::BinaryData data;
    data.Add(host::QuadChar("FILE"), std::vector<uint8_t>{1, 2, 3, 4});
    uint8_t buffer[8] = {};
    struct Case {
        int32_t index;
        uint32_t offset, amount;
        int16_t status;
    };
    for (const auto& c : {Case{0, 0, 4, kHostStatusNoError}, Case{0, 4, 0, kHostStatusNoError},
                          Case{0, 3, 2, kHostStatusOutOfRange}, Case{0, 0xFFFFFFFF, 2, kHostStatusOutOfRange},
                          Case{1, 0, 1, kHostStatusOutOfRange}, Case{-1, 0, 1, kHostStatusOutOfRange}}) {
        EXPECT_EQ(data.GetData(c.index, c.offset, c.amount, buffer), c.status)
            << c.index << " " << c.offset << " " << c.amount;
    }
    EXPECT_THROW(data.GetSize(1), host::HostError);
    host::QuadChar type;
    EXPECT_THROW(data.GetType(-1, type), host::HostError);
}

TEST(BinaryData, FileNameStreamHoldsUtf8) {
    host::BinaryData data;
    host::Text name;
    EXPECT_EQ(data.GetFNAMData(name), kHostStatusMissing);
    EXPECT_EQ(data.AddFNAMData(host::Text(u"r\u00E9sum\u00E9 \u65E5.pdf")), kHostStatusNoError);
    EXPECT_EQ(data.GetBytes(0), (std::vector<uint8_t>{'r', 0xC3, 0xA9, 's', 'u', 'm', 0xC3, 0xA9, ' ', 0xE6,
                                                      0x97, 0xA5, '.', 'p', 'd', 'f'}));
    EXPECT_EQ(data.GetTypeCode(0), 0x464E414Du); // "FNAM"
    EXPECT_EQ(data.GetFNAMData(name), kHostStatusNoError);
    EXPECT_EQ(name.ToU16(), u"r\u00E9sum\u00E9 \u65E5.pdf");
    EXPECT_NE(data.AddFNAMData(host::Text("again")), kHostStatusNoError);
}

TEST(BinaryData, SizeStreamIsBigEndianWidthThenHeight) {
    host::BinaryData data;
    int16_t width = 0;
    int16_t height = 0;
    EXPECT_EQ(data.GetSIZEData(width, height), kHostStatusMissing);
    EXPECT_EQ(data.AddSIZEData(640, 480), kHostStatusNoError);
    EXPECT_EQ(data.GetBytes(0), (std::vector<uint8_t>{0x02, 0x80, 0x01, 0xE0}));
    EXPECT_EQ(data.GetSIZEData(width, height), kHostStatusNoError);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    host::BinaryData odd;
    odd.Add(host::QuadChar("SIZE"), std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(odd.GetSIZEData(width, height), kHostStatusInvalid);
}

TEST(BinaryData, CopiesAndComparisons) {
    host::BinaryData a;
    a.Add(host::QuadChar("PNGf"), std::vector<uint8_t>{9});
    host::BinaryData b = host::BinaryData::CopyOf(a);
    EXPECT_TRUE(b.IsEqual(a));
    b.AddSIZEData(1, 1);
    EXPECT_TRUE(b.IsNotEqual(a));
    a.Assign(b);
    EXPECT_TRUE(a.IsEqual(b));
    b.Remove(host::QuadChar("SIZE"));
    EXPECT_EQ(a.GetCount(), 2);
}

// A container's copies (a parameter, a result, a variable) share its streams' bytes: they never change
// once added, and copying a large stream for each would double the memory it takes.
TEST(BinaryData, CopiesShareTheBytesOfTheirStreams) {
    host::BinaryData a;
    a.Add(host::QuadChar("FILE"), std::vector<uint8_t>(3 << 20, 7));
    host::BinaryData b = host::BinaryData::CopyOf(a);
    host::Data data;
    data.SetBinaryData(b);
    const HostBinaryData& copied = *data.GetBinaryData().get();
    EXPECT_EQ(copied.streams[0].bytes.data(), a.get()->streams[0].bytes.data());
    a.Remove(host::QuadChar("FILE"));
    b.Remove(host::QuadChar("FILE"));
    EXPECT_EQ(data.GetBinaryData().GetBytes(0), std::vector<uint8_t>(3 << 20, 7))
        << "the last copy keeps them";
}

} // namespace
