// The PICT reader against pictures written by ImageMagick, GraphicsMagick and netpbm's ppmtopict (direct,
// indexed and JPEG-compressed pixel data, with and without the file header) and by hand (version 1,
// refused opcodes); the writer read back by ImageMagick, GraphicsMagick and the reader.
#include "base/byte_order.h"
#include "media/images/image_formats.h"
#include "media/images/image_test_support.h"
#include "media/images/pict.h"

#include <algorithm>
#include <cstring>

namespace vell::images {
namespace {

using namespace vell::images::testing;

const ImageCodec& Pict() {
    return CodecOf("PICT");
}

struct ReadCase {
    const char* name;
    std::vector<std::string> command; // writes "out.pct" from "source.png" ({in} and {out} are replaced)
    int16_t depth;
    int tolerance;
};
// The cases are named in a failure's report (by their names where they have one).
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class PictRead : public ::testing::TestWithParam<ReadCase> {};

std::string Substitute(std::string text, const TempDir& dir) {
    for (const char* name : {"{in}", "{out}", "{ppm}"}) {
        const size_t at = text.find(name);
        if (at != std::string::npos) {
            const std::string file = std::string(name) == "{in}"    ? "source.png"
                                     : std::string(name) == "{out}" ? "out.pct"
                                                                    : "source.ppm";
            text.replace(at, std::string(name).size(), dir / file);
        }
    }
    return text;
}

TEST_P(PictRead, DecodesWhatOtherToolsWrote) {
    TempDir dir;
    const ReadCase& c = GetParam();
    MakePlasma(dir / "source.png", "61x37");
    Tool({kConvert, dir / "source.png", "-colors", "200", dir / "source.ppm"});
    std::vector<std::string> command;
    for (const std::string& part : c.command)
        command.push_back(Substitute(part, dir));
    if (command.front() == "/usr/bin/ppmtopict") { // writes to its standard output
        const std::string picture = Tool(command);
        WriteBytes(dir / "out.pct",
                   ByteView(reinterpret_cast<const uint8_t*>(picture.data()), picture.size()));
    } else {
        Tool(command);
    }
    const Bytes file = ReadBytes(dir / "out.pct");
    const Image reference = ReferencePixels(dir / "out.pct");

    ASSERT_EQ(PictPictureOffset(file), kPictFileHeaderSize);
    ASSERT_EQ(FormatForData(file), FormatForType(FourCC("PICT")));
    Result<ImageInfo> info = Pict().readInfo(file, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_EQ(info->width, 61u);
    EXPECT_EQ(info->height, 37u);
    EXPECT_EQ(info->depth, c.depth);
    EXPECT_LE(MaxDifference(Decode(Pict(), file), reference), c.tolerance);
    // A container keeps the picture without the file header.
    const ByteView bare = ByteView(file).subspan(kPictFileHeaderSize);
    EXPECT_EQ(PictPictureOffset(bare), 0u);
    EXPECT_LE(MaxDifference(Decode(Pict(), bare), reference), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, PictRead,
    ::testing::Values(ReadCase{"imagemagick_direct", {kConvert, "{in}", "PICT:{out}"}, 24, 0},
                      // The colour tables hold 16-bit values, which ImageMagick truncates.
                      ReadCase{"imagemagick_indexed",
                               {kConvert, "{in}", "-colors", "50", "-type", "Palette", "PICT:{out}"},
                               8,
                               1},
                      ReadCase{"graphicsmagick", {"/usr/bin/gm", "convert", "{in}", "PICT:{out}"}, 24, 0},
                      ReadCase{"ppmtopict", {"/usr/bin/ppmtopict", "{ppm}"}, 8, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// A version 1 picture of a 16 x 2 bitmap: a clip region, a BitsRect with two rows of 2 bytes, the end.
Bytes Version1Bitmap() {
    Bytes p = {0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0x11, 0x01};
    const Bytes clip = {0x01, 0, 10, 0, 0, 0, 0, 0, 2, 0, 16};
    const Bytes bits = {0x90, 0,    2,    0,   0, 0, 0, 0,  2, 0, 16, // row bytes, bounds
                        0,    0,    0,    0,   0, 2, 0, 16,           // source
                        0,    0,    0,    0,   0, 2, 0, 16,           // destination
                        0,    0,                                      // mode
                        0xF0, 0x0F, 0xAA, 0x55};
    p.insert(p.end(), clip.begin(), clip.end());
    p.insert(p.end(), bits.begin(), bits.end());
    p.push_back(0xFF);
    return p;
}

TEST(Pict, Version1Bitmaps) {
    const Bytes picture = Version1Bitmap();
    Result<ImageInfo> info = Pict().readInfo(picture, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_EQ(info->depth, 1);
    const Image image = Decode(Pict(), picture);
    const Rgba black{0, 0, 0, 255};
    EXPECT_EQ(image.At(0, 0), black);
    EXPECT_EQ(image.At(4, 0), kWhite);
    EXPECT_EQ(image.At(12, 0), black);
    EXPECT_EQ(image.At(0, 1), black);
    EXPECT_EQ(image.At(1, 1), kWhite);
    EXPECT_EQ(image.At(15, 1), black);
}

// A destination rectangle far larger than the frame is clipped to it: only the pixels on the canvas are
// visited, however large the rectangle (a tall frame one pixel wide, drawn three times).
TEST(Pict, DestinationsBeyondTheFrameAreClipped) {
    constexpr uint16_t kHeight = 20000;
    Bytes picture = {0, 0, 0, 0, 0, 0, uint8_t(kHeight >> 8), uint8_t(kHeight & 0xFF), 0, 1, 0x11, 0x01};
    const Bytes black = {0x90, 0,    2,    0,    0,    0,    0,    0,    2, 0, 16, // row bytes, bounds
                         0,    0,    0,    0,    0,    2,    0,    16,             // source
                         0x80, 0x00, 0x80, 0x00, 0x7F, 0xFF, 0x7F, 0xFF,           // destination
                         0,    0,    0xFF, 0xFF, 0xFF, 0xFF};                      // mode, rows
    for (int i = 0; i < 3; ++i)
        picture.insert(picture.end(), black.begin(), black.end());
    picture.push_back(0xFF);
    const Image image = Decode(Pict(), picture);
    ASSERT_EQ(image.Width(), 1u);
    ASSERT_EQ(image.Height(), kHeight);
    uint32_t blackPixels = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        blackPixels += image.At(0, y) == Rgba{0, 0, 0, 255} ? 1 : 0;
    EXPECT_EQ(blackPixels, kHeight);
}

// A version 2 picture of w x h whose image is compressed data of a codec, by default a JPEG of the "jpeg"
// codec (opcode 0x8200).
Bytes CompressedPicture(const Bytes& jpeg, uint16_t w, uint16_t h, const char* codec = "jpeg") {
    Bytes body = {0, 0}; // version
    for (uint32_t m : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        body.insert(body.end(), {uint8_t(m >> 24), uint8_t(m >> 16), uint8_t(m >> 8), uint8_t(m)});
    body.insert(body.end(), 4 + 8 + 2, 0); // matte size and rectangle, mode
    body.insert(body.end(), {0, 0, 0, 0, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w)});
    body.insert(body.end(), 4 + 4, 0); // accuracy, mask size
    Bytes description(86, 0);
    description[3] = 86;
    std::memcpy(&description[4], codec, 4);
    StoreBigEndian<uint16_t>(&description[32], w);
    StoreBigEndian<uint16_t>(&description[34], h);
    StoreBigEndian<uint32_t>(&description[44], uint32_t(jpeg.size()));
    description[83] = 24;
    body.insert(body.end(), description.begin(), description.end());
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    Bytes p = {0,
               0,
               0,
               0,
               0,
               0,
               uint8_t(h >> 8),
               uint8_t(h),
               uint8_t(w >> 8),
               uint8_t(w),
               0x00,
               0x11,
               0x02,
               0xFF,
               0x0C,
               0x00,
               0xFF,
               0xFE};
    p.insert(p.end(), 22, 0);
    p.insert(p.end(), {0x82, 0x00, uint8_t(body.size() >> 24), uint8_t(body.size() >> 16),
                       uint8_t(body.size() >> 8), uint8_t(body.size())});
    p.insert(p.end(), body.begin(), body.end());
    if (p.size() % 2 != 0)
        p.push_back(0);
    p.insert(p.end(), {0x00, 0xFF});
    return p;
}

TEST(Pict, JpegCompressedImages) {
    TempDir dir;
    MakePlasma(dir / "source.jpg", "45x27");
    const Bytes jpeg = ReadBytes(dir / "source.jpg");
    const Bytes picture = CompressedPicture(jpeg, 45, 27);
    Result<ImageInfo> info = Pict().readInfo(picture, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_EQ(info->width, 45u);
    EXPECT_EQ(MaxDifference(Decode(Pict(), picture), Decode(CodecOf("JPEG"), jpeg)), 0);
    // A codec the formats table does not have is refused.
    Bytes unknown = picture;
    const size_t at =
        std::search(unknown.begin(), unknown.end(), jpeg.begin(), jpeg.begin() + 4) - unknown.begin();
    std::memcpy(&unknown[at - 86 + 4], "rpza", 4);
    EXPECT_EQ(Pict().openRows(unknown, 0).code(), err::kFeatureUnsupported);
}

// A picture may hold a picture (the "qdrw" codec) a few levels deep; deeper nesting is refused rather than
// read by recursion without end.
TEST(Pict, NestedPicturesAreBounded) {
    TempDir dir;
    MakePlasma(dir / "source.jpg", "45x27");
    const Bytes jpeg = ReadBytes(dir / "source.jpg");
    Bytes picture = CompressedPicture(jpeg, 45, 27);
    const Image expected = Decode(CodecOf("JPEG"), jpeg);
    for (int level = 1; level <= 4; ++level) {
        picture = CompressedPicture(picture, 45, 27, "qdrw");
        EXPECT_EQ(MaxDifference(Decode(Pict(), picture), expected), 0) << level;
    }
    for (int level = 5; level <= 200; ++level)
        picture = CompressedPicture(picture, 45, 27, "qdrw");
    EXPECT_TRUE(Pict().readInfo(picture, 0).ok());
    EXPECT_EQ(Pict().openRows(picture, 0).code(), err::kFeatureUnsupported);
}

// A version 2 picture of 4 x 2 pixels of 16 bits, rows packed in 16-bit units (packType 3): a row of
// red, then green, blue, white and black.
TEST(Pict, SixteenBitPixels) {
    Bytes p = {0, 0, 0, 0, 0, 0, 0, 2, 0, 4, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE};
    p.insert(p.end(), 22, 0);
    const Bytes bits = {0x00, 0x9A, 0, 0, 0, 0xFF, 0x80, 0x08, 0, 0, 0, 0, 0, 2, 0, 4, // base, row bytes,
                                                                                       // bounds
                        0, 0, 0, 3, 0, 0, 0, 0, 0, 0x48, 0, 0, 0, 0x48, 0, 0,          // version, packing,
                                                                                       // resolution
                        0, 16, 0, 16, 0, 3, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0,                                                        // pixel type and size ...
                        0, 0, 0, 0, 0, 2, 0, 4, 0, 0, 0, 0, 0, 2, 0, 4, 0, 0,     // source,
                                                                                  // destination,
                                                                                  // mode
                        3, 0xFD, 0x7C, 0x00,                                      // four times red
                        9, 0x03, 0x03, 0xE0, 0x00, 0x1F, 0x7F, 0xFF, 0x00, 0x00}; // four as they are
    p.insert(p.end(), bits.begin(), bits.end());
    if (p.size() % 2 != 0)
        p.push_back(0);
    p.insert(p.end(), {0x00, 0xFF});
    Result<ImageInfo> info = Pict().readInfo(p, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_EQ(info->depth, 16);
    const Image image = Decode(Pict(), p);
    EXPECT_EQ(image.At(3, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(image.At(0, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(image.At(1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image.At(2, 1), kWhite);
    EXPECT_EQ(image.At(3, 1), (Rgba{0, 0, 0, 255}));
}

TEST(Pict, UnknownOpcodesAndDamageAreRefused) {
    Bytes unknown = Version1Bitmap();
    unknown.insert(unknown.begin() + 12, 0xA2); // no such opcode in version 1
    EXPECT_EQ(Pict().readInfo(unknown, 0).code(), err::kFeatureUnsupported);
    Bytes noEnd = Version1Bitmap();
    noEnd.pop_back();
    EXPECT_EQ(Pict().readInfo(noEnd, 0).code(), err::kBadImageDescription);
    Bytes cut = Version1Bitmap();
    cut.erase(cut.end() - 3, cut.end());
    EXPECT_EQ(Pict().openRows(cut, 0).code(), err::kBadImageDescription);
    // Shorter than a picture file's header: no picture in either place.
    EXPECT_FALSE(PictPictureOffset(Bytes(300, 0)).has_value());
    EXPECT_FALSE(Pict().readInfo(Bytes(300, 0), 0).ok());
}

struct WriteCase {
    const char* name;
    uint32_t width, height;
};
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class PictWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PictWrite, ImageMagickGraphicsMagickAndTheReaderReadWhatItWrote) {
    TempDir dir;
    const WriteCase& c = GetParam();
    MakePlasma(dir / "source.png", std::to_string(c.width) + "x" + std::to_string(c.height));
    const Image source = ReferencePixels(dir / "source.png");
    Result<Bytes> picture = Encode(Pict(), source, {});
    ASSERT_TRUE(picture.ok()) << picture.status().message();
    EXPECT_EQ(PictPictureOffset(*picture), 0u);
    EXPECT_EQ(LoadBE16(picture->data()), picture->size() & 0xFFFF);
    // The tools read picture files: the header area goes in front.
    Bytes file(kPictFileHeaderSize, 0);
    file.insert(file.end(), picture->begin(), picture->end());
    WriteBytes(dir / "out.pct", file);

    EXPECT_EQ(MaxDifference(Decode(Pict(), *picture), source), 0);
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "out.pct"), source), 0);
    Tool({"/usr/bin/gm", "convert", dir / "out.pct", dir / "gm.png"});
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "gm.png"), source), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictWrite,
                         ::testing::Values(WriteCase{"small", 3, 9}, WriteCase{"medium", 70, 40},
                                           WriteCase{"wider_than_a_band", 4100, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

// Rows of runs and literal stretches of every length, ending anywhere: each is packed so that the reader,
// ImageMagick and GraphicsMagick read the pixels back.
TEST(Pict, RunsAndLiteralsOfEveryLengthArePackedExactly) {
    TempDir dir;
    constexpr uint32_t kWidth = 300;
    // Rows given byte by byte for the three component planes together (red, green, blue of each row).
    std::vector<std::vector<uint8_t>> planes;
    auto add = [&](std::vector<uint8_t> bytes) {
        bytes.resize(3 * kWidth, bytes.empty() ? 0 : bytes.back());
        planes.push_back(std::move(bytes));
    };
    auto literal = [](size_t n, uint8_t from) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(from + i);
        return bytes;
    };
    const std::vector<uint8_t> full = literal(3 * kWidth, 0);
    add({});                              // one value: runs of 128 and the rest
    add(full);                            // literal stretches of 128 to the end
    for (size_t tail : {1, 2, 3, 4, 9}) { // a run, then a short literal or run at the very end
        std::vector<uint8_t> bytes(3 * kWidth - tail, 5);
        for (size_t i = 0; i < tail; ++i)
            bytes.push_back(tail == 3 || tail == 4 ? 6 : uint8_t(7 + i));
        add(bytes);
    }
    for (size_t stretch : {126, 127, 128, 129, 130, 256, 257}) { // a stretch, then a run of 2 or 3
        std::vector<uint8_t> bytes = literal(stretch, 1);
        bytes.insert(bytes.end(), stretch % 2 == 0 ? 2 : 3, 250);
        bytes.insert(bytes.end(), full.begin(), full.begin() + 40);
        add(bytes);
    }
    // Stretches and runs of random lengths, the same every time.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int row = 0; row < 64; ++row) {
        std::vector<uint8_t> bytes;
        while (bytes.size() < 3 * kWidth) {
            const size_t n = 1 + next() % (next() % 2 == 0 ? 9 : 200);
            const uint8_t value = uint8_t(next());
            for (size_t i = 0; i < n; ++i)
                bytes.push_back(next() % 3 == 0 ? value : uint8_t(value + i));
        }
        bytes.resize(3 * kWidth);
        add(bytes);
    }
    Result<Image> source = Image::Create(kWidth, uint32_t(planes.size()));
    ASSERT_TRUE(source.ok());
    for (uint32_t y = 0; y < source->Height(); ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = source->Row(y) + 4 * size_t{x};
            p[0] = planes[y][x], p[1] = planes[y][kWidth + x], p[2] = planes[y][2 * kWidth + x], p[3] = 255;
        }
    Result<Bytes> picture = Encode(Pict(), *source, {});
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(MaxDifference(Decode(Pict(), *picture), *source), 0);
    Bytes file(kPictFileHeaderSize, 0);
    file.insert(file.end(), picture->begin(), picture->end());
    WriteBytes(dir / "out.pct", file);
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "out.pct"), *source), 0);
    Tool({"/usr/bin/gm", "convert", dir / "out.pct", dir / "gm.png"});
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "gm.png"), *source), 0);
}

// A written picture whose packed rows are damaged is refused when its rows are read, whichever row it is.
TEST(Pict, DamagedRowsOfAWrittenPictureAreRefused) {
    Result<Image> source = Image::Filled(40, 6, {10, 20, 30, 255});
    ASSERT_TRUE(source.ok());
    const Bytes picture = Encode(Pict(), *source, {}).value();
    // The rows follow the pixel map's opcode; each starts with its byte count (rows of 160 bytes).
    const size_t firstRow = picture.size() - 2 - 6 * 7;
    ASSERT_EQ(picture[firstRow], 6) << "a row of three runs of 40: three pairs";
    for (size_t row : {0, 3, 5}) {
        Bytes damaged = picture;
        damaged[firstRow + 7 * row + 1] = 0x7F; // a literal of 128 bytes in a row of 6
        Result<std::unique_ptr<RowSource>> rows = Pict().openRows(damaged, 0);
        const Status read = rows.ok() ? ReadImage(**rows).status() : rows.status();
        EXPECT_EQ(read.code(), err::kBadImageDescription) << row;
    }
}

// Rows of fewer than 8 bytes are stored unpacked. (ImageMagick and GraphicsMagick decide by the bytes of
// the components instead and misread pictures 1 or 2 pixels wide.)
TEST(Pict, NarrowPicturesHaveUnpackedRows) {
    for (uint32_t width : {1u, 2u}) {
        Result<Image> source = Image::Filled(width, 4, {9, 80, 200, 255});
        ASSERT_TRUE(source.ok());
        source->Row(3)[0] = 1;
        Result<Bytes> picture = Encode(Pict(), *source, {});
        ASSERT_TRUE(picture.ok());
        EXPECT_EQ(MaxDifference(Decode(Pict(), *picture), *source), 0) << width;
    }
}

TEST(Pict, AlphaAtDepth32) {
    Result<Image> source = Image::Filled(12, 5, {200, 100, 50, 90});
    ASSERT_TRUE(source.ok());
    EncodeOptions options;
    options.depth = 32;
    Result<Bytes> picture = Encode(Pict(), *source, options);
    ASSERT_TRUE(picture.ok());
    Result<ImageInfo> info = Pict().readInfo(*picture, 0);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->depth, 32);
    EXPECT_EQ(Decode(Pict(), *picture).At(11, 4), (Rgba{200, 100, 50, 90}));
    // At the default depth the pixels are flattened on white.
    picture = Encode(Pict(), *source, {});
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(Decode(Pict(), *picture).At(0, 0).a, 255);
}

} // namespace
} // namespace vell::images
