/*
 * Tests the container stream functions on host binary data built in the test process. The
 * Container helper builds a container from (type, bytes) pairs, and TextValue builds a text value.
 * Each test calls one group of functions and checks the result: the probe order of file streams,
 * the choice of an image stream, copies and piece-wise reads, bytes or sealed files handed over
 * and mapped back, "KVIM" unpacking, extensions, the "SIZE" stream and the companion filter.
 * Failures are checked by their code and by the message that becomes the result text.
 */
#include "files/containers/container_streams.h"

#include "core/handlers/result_text.h"
#include "hostapi/host.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vell::files {
namespace {

using Streams = std::vector<std::pair<std::string, std::string>>;

// Every stream must be accepted (status 0), and the first four characters of each type string make
// its code, so each type given needs at least four characters, with spaces as padding ("MP3 ").
host::Data Container(const Streams& streams) {
    host::BinaryData binary;
    for (const auto& [type, bytes] : streams)
        EXPECT_EQ(binary.Add(host::QuadChar(type[0], type[1], type[2], type[3]),
                             static_cast<uint32_t>(bytes.size()), bytes.data()),
                  0);
    host::Data data;
    data.SetBinaryData(binary);
    return data;
}

// nativeType lets a test mark the text with another native type, as the reference case does with
// kNativeBinary.
host::Data TextValue(const std::string& text, int32_t nativeType = kNativeText) {
    host::Data data;
    data.SetAsText(text, host::Locale(kLocaleCurrent), nativeType);
    return data;
}

std::string TypeText(FourCC type) {
    return type.Text();
}

// The descriptors this process has open; none are counted where no memory files are made.
size_t OpenDescriptors() {
#ifdef _WIN32
    // Without a count, the before/after checks of the descriptor tests compare 0 with 0.
    return 0;
#else
    size_t count = 0;
    // Each call counts the iterator's own descriptor as well, so only differences between two
    // calls mean anything.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
#endif
}

std::string Bytes(const ByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

class ContainerStreamsTest : public testing::HandlerTest {
protected:
    // Room for four bytes per counted unit plus a terminating zero; the string is then cut at the
    // first zero byte.
    std::string ResultText() {
        std::string text(GetResultTextSize() * 4 + 1, '\0');
        GetResultTextBytes(text.data(), static_cast<uint32_t>(text.size()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        return text;
    }
};

TEST_F(ContainerStreamsTest, TheFirstKnownFileStreamOfTheProbeListWins) {
    FourCC type;
    int32_t index = 0;
    // The answer follows the probe list, not the stream order: "FILE" at index 2 is chosen
    // although "MP3 " comes first at index 1.
    host::Data mixed = Container({{"FNAM", "a"}, {"MP3 ", "m"}, {"FILE", "f"}});
    EXPECT_EQ(FindContainerStreamType(mixed.GetBinaryData().get(), type, index), 0);
    EXPECT_EQ(TypeText(type), "FILE");
    EXPECT_EQ(index, 2);

    host::Data sounds = Container({{"snd ", "s"}, {"WAV ", "w"}});
    EXPECT_EQ(FindContainerStreamType(sounds.GetBinaryData().get(), type, index), 0);
    EXPECT_EQ(TypeText(type), "WAV ");
    EXPECT_EQ(index, 1);

    host::Data picture = Container({{"JPEG", "j"}});
    // A container with only an image stream has no known file stream: -43, an empty type and index
    // -1.
    EXPECT_EQ(FindContainerStreamType(picture.GetBinaryData().get(), type, index), -43);
    EXPECT_TRUE(type.empty());
    EXPECT_EQ(index, -1);
}

struct ImageTypeCase {
    Streams streams;
    std::string type;
};

class ContainerImageTypeTest : public ContainerStreamsTest,
                               public ::testing::WithParamInterface<ImageTypeCase> {};

TEST_P(ContainerImageTypeTest, PicksTheImageStream) {
    host::Data data = Container(GetParam().streams);
    EXPECT_EQ(TypeText(ContainerImageType(data.get()).value()), GetParam().type);
    // Choosing an image type leaves no error text behind.
    EXPECT_EQ(ResultText(), "");
}

// The cases show a preference rather than the first stream: "TIFF" is chosen over "PNGf" in either
// order, "PNGf" before a later "JPEG" and over an earlier "BMPf". "FNAM", "SIZE", "FORK" and
// "DPI_" are passed over.
INSTANTIATE_TEST_SUITE_P(
    Scan, ContainerImageTypeTest,
    ::testing::Values(ImageTypeCase{{{"FNAM", "n"}, {"SIZE", "1234"}, {"JPEG", "j"}}, "JPEG"},
                      ImageTypeCase{{{"FNAM", "n"}, {"PNGf", "p"}, {"JPEG", "j"}}, "PNGf"},
                      ImageTypeCase{{{"PNGf", "p"}, {"TIFF", "t"}}, "TIFF"},
                      ImageTypeCase{{{"TIFF", "t"}, {"PNGf", "p"}}, "TIFF"},
                      ImageTypeCase{{{"BMPf", "b"}, {"PNGf", "p"}, {"DPI_", "d"}}, "PNGf"},
                      ImageTypeCase{{{"FILE", "f"}, {"FNAM", "n"}}, "FILE"},
                      ImageTypeCase{{{"FORK", "r"}, {"KVIM", "PNGf"}}, "KVIM"}));

TEST_F(ContainerStreamsTest, AContainerWithoutAnImageIsAnError) {
    // Only companion streams: nothing usable, so the 20400 error carries its message.
    host::Data data = Container({{"FNAM", "n"}, {"SIZE", "1234"}});
    Result<FourCC> type = ContainerImageType(data.get());
    EXPECT_EQ(type.code(), err::kNotInContainer);
    EXPECT_EQ(type.status().message(), "Parameter must be image or path");
}

TEST_F(ContainerStreamsTest, TextsAndReferencesAreReferenceTypeOtherValuesNone) {
    EXPECT_EQ(ContainerImageType(TextValue("a/b.jpg").get()).value(), kTypeReference);
    // A text marked as binary native type is still a reference.
    EXPECT_EQ(ContainerImageType(TextValue("size:0,0\rfile:b.jpg", kNativeBinary).get()).value(),
              kTypeReference);
    host::Data number;
    number.SetAsNumber(host::FixPt(7));
    Result<FourCC> none = ContainerImageType(number.get());
    // A number is no container, but this is no error: the result is ok with an empty type.
    ASSERT_TRUE(none.ok()) << "no error for a value that is no container";
    EXPECT_TRUE(none->empty());
}

TEST_F(ContainerStreamsTest, CopyContainerStreamCopiesTheBytesOrReportsAMissingType) {
    // The embedded zero bytes check that the copy goes by the stream's size, not by a terminator.
    const std::string bytes("\x00\x01zero\x00", 7);
    host::Data data = Container({{"FILE", bytes}});
    ByteBuffer buffer;
    ASSERT_EQ(CopyContainerStream(buffer, data.get(), kStreamFile), 0);
    EXPECT_EQ(Bytes(buffer), bytes);
    // The copy leaves a zero byte just past the copied bytes, so the buffer can also be read as a
    // string.
    EXPECT_EQ(buffer.Data()[buffer.Size()], 0);

    // The same buffer is reused; a missing type fails with 20400 and its message.
    Status missing = CopyContainerStream(buffer, data.get(), kStreamJPEG);
    EXPECT_EQ(missing.code(), err::kNotInContainer);
    EXPECT_EQ(missing.message(), "The specified media type is not in the container");
}

// Streams larger than one piece of a read: every byte lands in its place, from any offset on.
TEST_F(ContainerStreamsTest, LargeStreamsAreReadPieceByPiece) {
    // 9 MiB + 13 bytes span several read pieces and end with a partial one; the pattern i * 131 +
    // i / 4099 varies with position, so a piece put at the wrong place shows.
    std::string bytes(9 * 1024 * 1024 + 13, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 4099);
    host::Data data = Container({{"FNAM", "a"}, {"FILE", bytes}});
    // Offset 0, an unaligned offset of 3, and 4 MiB, which starts inside the stream.
    for (uint64_t offset : {uint64_t{0}, uint64_t{3}, uint64_t{4} << 20}) {
        std::string read(bytes.size() - offset, '\0');
        ASSERT_EQ(ReadContainerStream(data.get(), 1, offset,
                                      {reinterpret_cast<uint8_t*>(read.data()), read.size()}),
                  0);
        EXPECT_TRUE(read == bytes.substr(offset)) << offset;
    }
    // Past the end of the stream: the host's refusal, with the words of a failed read.
    uint8_t beyond[8];
    // Eight bytes from four before the end reach past the stream, so the host refuses the read.
    const Status failed = ReadContainerStream(data.get(), 1, bytes.size() - 4, beyond);
    EXPECT_NE(failed.code(), 0);
    EXPECT_EQ(failed.message(), "Could not access stream data");
    ByteBuffer buffer;
    // CopyContainerStream of the same large stream gives the same bytes as the piece-wise reads.
    ASSERT_EQ(CopyContainerStream(buffer, data.get(), kStreamFile), 0);
    EXPECT_TRUE(Bytes(buffer) == bytes);
}

// Bytes handed over become the stream whole. From a mapped block's size on, where there are sealed memory
// files, the host keeps them in one, which maps back behind zeros without a copy; smaller ones, or any on
// a system without such files, are copied and held otherwise, and are read instead of mapped.
TEST_F(ContainerStreamsTest, HandedOverBytesAreKeptInASealedFileThatMapsBack) {
#ifdef _WIN32
    constexpr bool kSealedFiles = false;
#else
    constexpr bool kSealedFiles = true;
#endif
    constexpr size_t kFront = 508;
    // 1000 bytes lie below the mapping threshold; kMappedFrom + 12345 lies above it.
    for (const size_t size : {size_t{1000}, LargeBuffer::kMappedFrom + 12345}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 17 + i / 4097);
        const std::vector<uint8_t> expected = bytes;
        host::BinaryData binary;
        ASSERT_TRUE(AddStreamConsuming(binary.get(), kStreamKVImage, std::move(bytes)).ok());
        // The bytes were moved into the stream, so the caller's vector is left empty.
        EXPECT_TRUE(bytes.empty());
        host::Data data;
        data.SetBinaryData(binary);

        std::vector<uint8_t> read(size);
        ASSERT_TRUE(ReadContainerStream(data.get(), 0, 0, read).ok());
        EXPECT_TRUE(read == expected);
        // A map is expected only where sealed files exist and the stream is at least kMappedFrom
        // bytes.
        const bool sealed = kSealedFiles && size >= LargeBuffer::kMappedFrom;
        std::optional<LargeBuffer> mapped = MapWholeContainerStream(data.get(), 0, size, kFront);
        ASSERT_EQ(mapped.has_value(), sealed);
        if (!mapped)
            continue;
        ASSERT_EQ(mapped->size(), kFront + size);
        // The first kFront bytes of the mapping are zeros, and the stream starts right after them.
        EXPECT_TRUE(std::all_of(mapped->data(), mapped->data() + kFront, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mapped->data() + kFront));
    }
}

// Bytes handed over as a stream of a type the data holds already are refused as Add refuses them, and the
// memory file made for them is gone with the refusal: no descriptor stays open.
TEST_F(ContainerStreamsTest, HandedOverBytesTheHostRefusesLeaveNoFileOpen) {
    host::BinaryData binary;
    // The first stream is exactly kMappedFrom bytes, so it is held in a sealed file where there
    // are such files.
    const std::vector<uint8_t> first(LargeBuffer::kMappedFrom, 0x11);
    ASSERT_TRUE(AddStreamConsuming(binary.get(), kStreamKVImage, std::vector<uint8_t>(first)).ok());
    const size_t before = OpenDescriptors();
    // One size below the threshold, one at it, and 17 MiB, past the 16 MiB point from which pages
    // are given back as they are copied. Each must be refused with no file left open.
    for (const size_t size : {size_t{100}, LargeBuffer::kMappedFrom, size_t{17} << 20}) {
        const Status refused =
            AddStreamConsuming(binary.get(), kStreamKVImage, std::vector<uint8_t>(size, 0x22));
        EXPECT_EQ(refused.code(), kHostStatusNotUnique) << size;
    }
    EXPECT_EQ(OpenDescriptors(), before);
    std::vector<uint8_t> kept(first.size());
    host::Data data;
    data.SetBinaryData(binary);
    // After the refusals, the first stream is still there unchanged.
    ASSERT_TRUE(ReadContainerStream(data.get(), 0, 0, kept).ok());
    EXPECT_TRUE(kept == first);
}

// A sealed memory file handed over becomes the stream as it is: it maps back behind zeros. One the host
// refuses (a type the data holds already) is closed with the refusal.
TEST_F(ContainerStreamsTest, ASealedFileHandedOverIsTheStream) {
    std::vector<uint8_t> bytes(LargeBuffer::kMappedFrom + 999);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 4099);
    // Each call makes a fresh sealed file, because AddSealedStream takes the one it is given.
    const auto sealedCopy = [&bytes] {
        MemoryFileWriter writer;
        EXPECT_TRUE(writer.Append(bytes));
        return writer.Seal();
    };
    if (!MemoryFileWriter().Valid())
        GTEST_SKIP() << "this system has no memory files";
    host::BinaryData binary;
    ASSERT_TRUE(AddSealedStream(binary.get(), kStreamKVImage, sealedCopy()).ok());
    host::Data data;
    data.SetBinaryData(binary);
    // A front of 4 zero bytes; the stream's bytes follow from offset 4.
    std::optional<LargeBuffer> mapped = MapWholeContainerStream(data.get(), 0, bytes.size(), 4);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), mapped->data() + 4));

    const size_t before = OpenDescriptors();
    // The second file has a type the data already holds; the host refuses it, and the descriptor
    // count shows it was closed.
    EXPECT_EQ(AddSealedStream(binary.get(), kStreamKVImage, sealedCopy()).code(), kHostStatusNotUnique);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ContainerStreamsTest, AKVImageOfAPICTBecomesAPICTFile) {
    const std::string picture = "picture bytes";
    host::Data data = Container({{"KVIM", "PICT" + picture}});
    ByteBuffer buffer;
    FourCC type;
    ASSERT_EQ(ContainerImageToBuffer(data.get(), buffer, type), 0);
    EXPECT_EQ(TypeText(type), "PICT");
    // The 4-byte "PICT" word is dropped and 512 zero bytes are put in front: 4 + 13 + 508 = 525 =
    // 512 + 13.
    ASSERT_EQ(buffer.Size(), 4 + picture.size() + 508);
    EXPECT_EQ(Bytes(buffer), std::string(512, '\0') + picture);
}

TEST_F(ContainerStreamsTest, AKVImageOfAnotherTypeLosesItsTypeWord) {
    host::Data data = Container({{"KVIM", "PNGf\x89PNG"}});
    ByteBuffer buffer;
    FourCC type;
    ASSERT_EQ(ContainerImageToBuffer(data.get(), buffer, type), 0);
    EXPECT_EQ(TypeText(type), "PNGf");
    // Only the four-byte type word is removed; the "\x89PNG" data bytes stay as stored.
    EXPECT_EQ(Bytes(buffer), "\x89PNG");
}

TEST_F(ContainerStreamsTest, APlainPICTGetsTheHeaderAreaOtherImagesStayAsStored) {
    ByteBuffer buffer;
    FourCC type;
    host::Data pict = Container({{"PICT", "pic"}});
    ASSERT_EQ(ContainerImageToBuffer(pict.get(), buffer, type), 0);
    // A plain "PICT" stream has no type word, so it just gets the 512 zero bytes of the header
    // area.
    EXPECT_EQ(Bytes(buffer), std::string(512, '\0') + "pic");

    host::Data jpeg = Container({{"FNAM", "a.jpg"}, {"JPEG", "\xff\xd8jpeg"}});
    ASSERT_EQ(ContainerImageToBuffer(jpeg.get(), buffer, type), 0);
    EXPECT_EQ(TypeText(type), "JPEG");
    EXPECT_EQ(Bytes(buffer), "\xff\xd8jpeg");
}

TEST_F(ContainerStreamsTest, ADamagedKVImageIsAnErrorNotACrash) {
    // Two bytes cannot hold the four-byte type word.
    host::Data data = Container({{"KVIM", "PN"}});
    ByteBuffer buffer;
    FourCC type;
    Status damaged = ContainerImageToBuffer(data.get(), buffer, type);
    EXPECT_EQ(damaged.code(), err::kNotInContainer);
    EXPECT_EQ(damaged.message(), "The KV image in the container is damaged");
}

TEST_F(ContainerStreamsTest, ReferencesAndTextsAreNoImageToCopy) {
    ByteBuffer buffer;
    FourCC type;
    Status reference = ContainerImageToBuffer(TextValue("a.txt").get(), buffer, type);
    EXPECT_FALSE(reference.ok());
    // A reference fails with no message, but the type is still set, so the caller can tell a
    // reference from other values.
    EXPECT_EQ(reference.message(), "");
    EXPECT_EQ(type, kTypeReference);
}

TEST(ContainerStreams, ExtensionsOfImageTypes) {
    EXPECT_STREQ(ExtensionForImageType(FourCC("PNGf")), "png");
    EXPECT_STREQ(ExtensionForImageType(FourCC("JPEG")), "jpg");
    EXPECT_STREQ(ExtensionForImageType(FourCC(".sgi")), "sgi");
    EXPECT_STREQ(ExtensionForImageType(kTypeText), "txt");
    // "FILE" and the empty type have no extension: null.
    EXPECT_EQ(ExtensionForImageType(kStreamFile), nullptr);
    EXPECT_EQ(ExtensionForImageType(FourCC()), nullptr);
}

TEST(ContainerStreams, TheSizeStreamIsBigEndianWidthThenHeight) {
    host::BinaryData binary;
    // 0x0102 and 0x0304 give the bytes 1, 2, 3, 4 in that order.
    ASSERT_EQ(AddSizeStream(binary.get(), 0x0102, 0x0304), 0);
    EXPECT_EQ(binary.GetBytes(binary.GetIndex(host::QuadChar("SIZE"))), (std::vector<uint8_t>{1, 2, 3, 4}));
    int16_t width = 0, height = 0;
    ASSERT_EQ(binary.GetSIZEData(width, height), 0);
    EXPECT_EQ(width, 0x0102);
    EXPECT_EQ(height, 0x0304);
}

TEST(ContainerStreams, CompanionStreamsAreFilteredUnlessShown) {
    for (FourCC type : {kStreamSize, kStreamFork, kStreamFileName})
        EXPECT_TRUE(FilterStreamType(type).empty()) << TypeText(type);
    EXPECT_EQ(FilterStreamType(kStreamJPEG), kStreamJPEG);
    SetShowCompanionStreams(true);
    EXPECT_EQ(FilterStreamType(kStreamFileName), kStreamFileName);
    // The switch is process-wide, so it is turned off again for the tests that follow.
    SetShowCompanionStreams(false);
}

} // namespace
} // namespace vell::files
