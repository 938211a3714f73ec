// The BMP reader against files ImageMagick writes (every depth, run-length coded, top-down, with alpha)
// and the writer read back by identify and by the reader.
#include "base/byte_order.h"
#include "media/images/image_formats.h"
#include "media/images/image_test_support.h"

namespace vell::images {
namespace {

using namespace vell::images::testing;

// The codec registered under this four-character code.
const ImageCodec& Bmp() {
    return CodecOf("BMPf");
}

struct ReadCase {
    const char* name;
    std::vector<std::string> options; // ImageMagick options before the output name
    const char* output;               // ImageMagick's output name (format prefix)
    int16_t depth;
    bool alpha;
};
// The cases are named in a failure's report (by their names where they have one).
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class BmpRead : public ::testing::TestWithParam<ReadCase> {};

// Converts a 37 x 23 plasma through ImageMagick with the case's options. Checks recognition, the
// info fields, and an exact match with ImageMagick's own decode of the file.
TEST_P(BmpRead, DecodesWhatImageMagickWrote) {
    TempDir dir;
    const ReadCase& c = GetParam();
    const std::string path = dir / "in.bmp";
    MakePlasma(dir / "source.png", "37x23");
    std::vector<std::string> args{kConvert, dir / "source.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The prefix picks ImageMagick's BMP writer variant.
    args.push_back(std::string(c.output) + path);
    Tool(args);
    const Bytes data = ReadBytes(path);

    ASSERT_TRUE(Bmp().matches(data));
    Result<ImageInfo> info = Bmp().readInfo(data, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_EQ(info->width, 37u);
    EXPECT_EQ(info->height, 23u);
    EXPECT_EQ(info->depth, c.depth);
    EXPECT_EQ(info->hasAlpha, c.alpha);
    // A difference of 0 means every channel of every pixel matches.
    EXPECT_EQ(MaxDifference(Decode(Bmp(), data), ReferencePixels(path)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, BmpRead,
    ::testing::Values(
        ReadCase{"rgb24", {"-type", "TrueColor"}, "BMP3:", 24, false},
        ReadCase{"palette8", {"-colors", "200", "-type", "Palette"}, "BMP3:", 8, false},
        ReadCase{"rle8", {"-colors", "60", "-type", "Palette", "-compress", "RLE"}, "BMP3:", 8, false},
        ReadCase{"palette4", {"-colors", "12", "-type", "Palette"}, "BMP3:", 4, false},
        ReadCase{"bilevel", {"-monochrome"}, "BMP3:", 1, false},
        ReadCase{"rgb555", {"-define", "bmp:subtype=RGB555"}, "BMP:", 16, false},
        ReadCase{"alpha32",
                 {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel"},
                 "BMP:",
                 32,
                 true},
        ReadCase{"os2", {"-type", "TrueColor"}, "BMP2:", 24, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The height field 0xFFFFFFFE is -2, so the file is top-down. The resolution 0x0EC4 is 3780 dots
// per metre.
TEST(Bmp, TopDownRowsAndResolution) {
    // A 2 x 2 top-down 24-bit file written by hand: red, green / blue, white, 3780 dots per metre.
    Bytes file = {'B', 'M', 70,   0,    0,    0,    0,    0,    0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                  2,   0,   0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
                  0,   0,   0xC4, 0x0E, 0,    0,    0xC4, 0x0E, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
    // The stride is (2 * 24 + 31) / 32 * 4 = 8, so each row has 6 pixel bytes (blue, green, red)
    // and 2 pad bytes.
    const Bytes rows = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    file.insert(file.end(), rows.begin(), rows.end());
    Result<ImageInfo> info = Bmp().readInfo(file, 0);
    ASSERT_TRUE(info.ok());
    // 3780 dots per metre times 0.0254 is 96.01 dpi.
    EXPECT_NEAR(info->hRes, 96.0, 0.02);
    Image image = Decode(Bmp(), file);
    EXPECT_EQ(image.At(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(image.At(1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(image.At(0, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image.At(1, 1), kWhite);
}

TEST(Bmp, DamagedFilesAreRefused) {
    TempDir dir;
    MakePlasma(dir / "in.bmp", "16x16", {"-type", "TrueColor"});
    const Bytes good = ReadBytes(dir / "in.bmp");
    // Cut short: the header reads, the rows do not.
    const Bytes cut(good.begin(), good.begin() + 200);
    ASSERT_TRUE(Bmp().readInfo(cut, 0).ok());
    Result<std::unique_ptr<RowSource>> rows = Bmp().openRows(cut, 0);
    ASSERT_TRUE(rows.ok());
    // Reading the rows fails at the first missing row, not when they are opened.
    EXPECT_EQ(ReadImage(**rows).code(), err::kBadImageDescription);
    // A side beyond the bounds, and a zero width.
    Bytes huge = good;
    // Byte 18 is the width field: 14 header bytes plus 4 bytes of header size.
    StoreLittleEndian<uint32_t>(huge.data() + 18, 70000);
    EXPECT_EQ(Bmp().readInfo(huge, 0).code(), err::kMemoryFull);
    Bytes empty = good;
    StoreLittleEndian<uint32_t>(empty.data() + 18, 0);
    EXPECT_EQ(Bmp().readInfo(empty, 0).code(), err::kBadImageDescription);
    // Ten bytes are too few for Matches, which needs the header size at byte 14.
    EXPECT_FALSE(Bmp().matches(ByteView(good).first(10)));
}

// Run-length rows are decoded when the rows are opened: data that ends before the last row is refused.
TEST(Bmp, CutRunLengthDataIsRefused) {
    TempDir dir;
    MakePlasma("BMP3:" + dir / "in.bmp", "37x23", {"-colors", "60", "-type", "Palette", "-compress", "RLE"});
    const Bytes good = ReadBytes(dir / "in.bmp");
    // Byte 30 holds the compression; byte 10 holds the pixel data offset.
    ASSERT_EQ(LoadLE32(good.data() + 30), 1u); // RLE8
    const size_t pixels = LoadLE32(good.data() + 10);
    ASSERT_TRUE(Bmp().openRows(good, 0).ok());
    // Cuts one byte into the pixels, halfway through them and 90% through them. The header still
    // reads, but opening the rows decodes them and fails.
    for (size_t cut :
         {pixels + 1, pixels + (good.size() - pixels) / 2, pixels + (good.size() - pixels) * 9 / 10}) {
        const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_TRUE(Bmp().readInfo(part, 0).ok()) << cut;
        EXPECT_EQ(Bmp().openRows(part, 0).code(), err::kBadImageDescription) << cut;
    }
}

struct WriteCase {
    int32_t depth;
    bool packBits;
    const char* identifyType; // identify's name of the compression
    int tolerance;            // per channel, against the source
};
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << "depth " << c.depth << (c.packBits ? " packed" : "");
}

class BmpWrite : public ::testing::TestWithParam<WriteCase> {};

// Encodes a three-colour picture at the case's depth and 150 dpi. Identify must see the size and
// compression, and both ImageMagick and the reader must decode it within tolerance.
TEST_P(BmpWrite, WritesWhatIdentifyAndTheReaderRead) {
    TempDir dir;
    const WriteCase& c = GetParam();
    // A picture of three colours (drawn without antialiasing), so that the indexed depths keep every colour.
    Tool({kConvert, "-size", "41x17", "xc:white", "+antialias", "-fill", "red", "-draw", "rectangle 3,2 20,9",
          "-fill", "blue", "-draw", "circle 30,8 34,12", dir / "source.png"});
    const Image source = ReferencePixels(dir / "source.png");
    EncodeOptions options;
    options.depth = c.depth;
    options.packBits = c.packBits;
    options.hRes = options.vRes = 150;
    auto rows = RowsOfBorrowed(source);
    Result<Bytes> encoded = Bmp().encode(*rows, options);
    ASSERT_TRUE(encoded.ok()) << encoded.status().message();
    const std::string path = dir / "out.bmp";
    WriteBytes(path, *encoded);

    // Identify names the compression, for example "RLE" for run-length output.
    EXPECT_EQ(Identify(path, "%w %h %[compression]"), std::string("41 17 ") + c.identifyType);
    EXPECT_LE(MaxDifference(ReferencePixels(path), source), c.tolerance);
    EXPECT_LE(MaxDifference(Decode(Bmp(), *encoded), source), c.tolerance);
    Result<ImageInfo> info = Bmp().readInfo(*encoded, 0);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->depth, c.depth);
    // 150 dpi is stored as the rounded 5906 dots per metre, which reads back as about 150.01.
    EXPECT_NEAR(info->hRes, 150, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpWrite,
                         ::testing::Values(WriteCase{24, false, "None", 0},
                                           WriteCase{32, false, "Undefined", 0},
                                           WriteCase{16, false, "None", 7}, WriteCase{8, false, "None", 0},
                                           WriteCase{8, true, "RLE", 0}, WriteCase{4, true, "RLE", 0},
                                           WriteCase{4, false, "None", 0}),
                         [](const auto& param) {
                             return std::to_string(param.param.depth) + (param.param.packBits ? "_rle" : "");
                         });

// A fully transparent colour with no depth given keeps alpha 0 at 32 bits. Asking for 24 bits
// blends it onto white.
TEST(Bmp, AlphaIsKeptAtDepth32AndFlattenedOnWhiteAt24) {
    Result<Image> source = Image::Filled(3, 2, {10, 20, 30, 0});
    ASSERT_TRUE(source.ok());
    EncodeOptions options;
    auto rows = RowsOfBorrowed(*source);
    Result<Bytes> withAlpha = Bmp().encode(*rows, options);
    ASSERT_TRUE(withAlpha.ok());
    EXPECT_EQ(Decode(Bmp(), *withAlpha).At(2, 1), (Rgba{10, 20, 30, 0}));
    options.depth = 24;
    rows = RowsOfBorrowed(*source);
    Result<Bytes> flat = Bmp().encode(*rows, options);
    ASSERT_TRUE(flat.ok());
    EXPECT_EQ(Decode(Bmp(), *flat).At(2, 1), kWhite);
}

} // namespace
} // namespace vell::images
