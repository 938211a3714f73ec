// The library-backed codecs (PNG, JPEG, TIFF, GIF, JPEG 2000) against ImageMagick: what they read of
// files it wrote, what identify, opj_decompress and they themselves read of files they wrote, and how
// they take damaged data.
#include "media/images/byte_stream.h"
#include "media/images/image_formats.h"
#include "media/images/image_test_support.h"
#include "testing/processors.h"

#include <sstream>

namespace vell::images {
namespace {

using namespace vell::images::testing;

struct ReadCase {
    const char* name;
    const char* type;
    std::vector<std::string> options; // ImageMagick options before the output name
    const char* output;               // ImageMagick's output prefix and extension
    int16_t depth;
    bool alpha;
    int tolerance; // per channel, against ImageMagick's own reading
};
// The cases are named in a failure's report (by their names where they have one).
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class CodecRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CodecRead, DecodesWhatImageMagickWrote) {
    TempDir dir;
    const ReadCase& c = GetParam();
    const std::string output = c.output, path = dir / ("in" + output.substr(output.find(':') + 1));
    MakePlasma(dir / "source.png", "61x37");
    std::vector<std::string> args{kConvert, dir / "source.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(output.substr(0, output.find(':') + 1) + path);
    Tool(args);
    const Bytes data = ReadBytes(path);
    const ImageCodec& codec = CodecOf(c.type);

    ASSERT_EQ(FormatForData(data), FormatForType(FourCC::FromText(c.type).value()));
    Result<ImageInfo> info = codec.readInfo(data, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_EQ(info->width, 61u);
    EXPECT_EQ(info->height, 37u);
    EXPECT_EQ(info->depth, c.depth);
    EXPECT_EQ(info->hasAlpha, c.alpha);
    EXPECT_EQ(info->imageCount, 1u);
    EXPECT_LE(MaxDifference(Decode(codec, data), ReferencePixels(path)), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CodecRead,
    ::testing::Values(
        ReadCase{"png24", "PNGf", {}, "PNG24:.png", 24, false, 0},
        ReadCase{"png32",
                 "PNGf",
                 {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel"},
                 "PNG32:.png",
                 32,
                 true,
                 0},
        ReadCase{"png8", "PNGf", {"-colors", "50"}, "PNG8:.png", 8, false, 0},
        ReadCase{"png_grey", "PNGf", {"-colorspace", "Gray", "-depth", "8"}, "PNG:.png", 40, false, 0},
        ReadCase{"png_bilevel", "PNGf", {"-monochrome"}, "PNG:.png", 33, false, 0},
        ReadCase{"png48", "PNGf", {}, "PNG48:.png", 24, false, 1},
        ReadCase{"png_interlaced", "PNGf", {"-interlace", "PNG"}, "PNG24:.png", 24, false, 0},
        // JPEG decodes with the same library as ImageMagick: the pixels are the same.
        ReadCase{"jpeg", "JPEG", {"-quality", "85"}, "JPEG:.jpg", 24, false, 0},
        ReadCase{"jpeg_grey", "JPEG", {"-colorspace", "Gray"}, "JPEG:.jpg", 40, false, 0},
        ReadCase{"jpeg_progressive", "JPEG", {"-interlace", "JPEG"}, "JPEG:.jpg", 24, false, 0},
        ReadCase{"jpeg_cmyk", "JPEG", {"-colorspace", "CMYK"}, "JPEG:.jpg", 32, false, 1},
        ReadCase{"tiff", "TIFF", {"-compress", "None"}, "TIFF:.tif", 24, false, 0},
        ReadCase{"tiff_lzw", "TIFF", {"-compress", "LZW"}, "TIFF:.tif", 24, false, 0},
        ReadCase{"tiff_alpha",
                 "TIFF",
                 {"-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel"},
                 "TIFF:.tif",
                 32,
                 true,
                 1},
        ReadCase{"tiff_grey", "TIFF", {"-colorspace", "Gray", "-depth", "8"}, "TIFF:.tif", 40, false, 0},
        // ImageMagick truncates the 16-bit colour map to 8 bits; the codec rounds.
        ReadCase{"tiff_palette", "TIFF", {"-colors", "40", "-type", "Palette"}, "TIFF:.tif", 8, false, 1},
        ReadCase{"tiff_tiled", "TIFF", {"-define", "tiff:tile-geometry=16x16"}, "TIFF:.tif", 24, false, 0},
        ReadCase{"tiff_16bit", "TIFF", {"-depth", "16"}, "TIFF:.tif", 24, false, 1},
        ReadCase{"tiff_packbits", "TIFF", {"-compress", "RLE"}, "TIFF:.tif", 24, false, 0},
        ReadCase{"tiff_planes", "TIFF", {"-interlace", "Plane"}, "TIFF:.tif", 24, false, 0},
        // CIE Lab goes through libtiff's RGBA reader, whose conversion differs from ImageMagick's.
        ReadCase{"tiff_lab", "TIFF", {"-colorspace", "Lab", "-depth", "8"}, "TIFF:.tif", 24, false, 32},
        ReadCase{"tiff_16bit_tiled_planes",
                 "TIFF",
                 {"-depth", "16", "-define", "tiff:tile-geometry=16x16", "-interlace", "Plane"},
                 "TIFF:.tif",
                 24,
                 false,
                 1},
        ReadCase{"tiff_cmyk", "TIFF", {"-colorspace", "CMYK"}, "TIFF:.tif", 32, false, 1},
        ReadCase{"tiff_bilevel", "TIFF", {"-monochrome", "-depth", "1"}, "TIFF:.tif", 33, false, 0},
        ReadCase{"tiff_grey16", "TIFF", {"-colorspace", "Gray", "-depth", "16"}, "TIFF:.tif", 40, false, 1},
        ReadCase{"tiff_grey_alpha",
                 "TIFF",
                 {"-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%",
                  "+channel", "-depth", "8"},
                 "TIFF:.tif",
                 32,
                 true,
                 1},
        // libtiff's RGBA reader turns the YCbCr samples into RGB with its own rounding.
        ReadCase{"tiff_jpeg", "TIFF", {"-compress", "JPEG"}, "TIFF:.tif", 24, false, 4},
        ReadCase{"gif", "GIFf", {"-colors", "100"}, "GIF:.gif", 7, false, 0},
        ReadCase{"gif_interlaced", "GIFf", {"-colors", "100", "-interlace", "GIF"}, "GIF:.gif", 7, false, 0},
        ReadCase{"gif_transparent",
                 "GIFf",
                 {"-colors", "30", "-alpha", "set", "-channel", "A", "-fx", "i<10&&j<10?0:1", "+channel"},
                 "GIF:.gif",
                 5,
                 true,
                 0},
        ReadCase{"jp2_lossless", "jp2 ", {"-quality", "0"}, "JP2:.jp2", 24, false, 0},
        ReadCase{"jp2_grey", "jp2 ", {"-colorspace", "Gray", "-quality", "0"}, "JP2:.jp2", 40, false, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// TIFF's sample depths, kinds of alpha and orientations, each against ImageMagick's reading of the same
// file turned upright. The colours of premultiplied alpha are divided out, those of 16-bit and
// floating-point samples narrowed from their own precision (alpha runs down to 1 %, where an 8-bit
// detour loses them), and every orientation is applied, the size turned with it.
struct TiffDepth {
    const char* name;
    std::vector<std::string> options;
};
void PrintTo(const TiffDepth& c, std::ostream* out) {
    *out << c.name;
}
struct TiffAlpha {
    const char* name;
    std::vector<std::string> options;
    bool alpha;
};
void PrintTo(const TiffAlpha& c, std::ostream* out) {
    *out << c.name;
}
struct TiffOrientation {
    const char* name; // ImageMagick's name of the Orientation tag's value
    bool turns;       // the width becomes the height
};
void PrintTo(const TiffOrientation& c, std::ostream* out) {
    *out << c.name;
}

class TiffVariants : public ::testing::TestWithParam<std::tuple<TiffDepth, TiffAlpha, TiffOrientation>> {};

TEST_P(TiffVariants, DecodeAsImageMagickReadsThemUpright) {
    const auto& [depth, alpha, orientation] = GetParam();
    TempDir dir;
    const std::string path = dir / "variant.tif";
    std::vector<std::string> args{kConvert, "-seed", "7", "-size", "13x7", "plasma:"};
    args.insert(args.end(), alpha.options.begin(), alpha.options.end());
    args.insert(args.end(), depth.options.begin(), depth.options.end());
    args.insert(args.end(), {"-orient", orientation.name, "-compress", "Zip", path});
    Tool(args);
    const Bytes data = ReadBytes(path);
    const ImageCodec& codec = CodecOf("TIFF");
    Result<ImageInfo> info = codec.readInfo(data, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_EQ(info->width, orientation.turns ? 7u : 13u);
    EXPECT_EQ(info->height, orientation.turns ? 13u : 7u);
    EXPECT_EQ(info->hasAlpha, alpha.alpha);
    const Image ours = Decode(codec, data), theirs = ReferencePixels(path, true);
    EXPECT_EQ(ours.Width(), info->width);
    EXPECT_EQ(ours.HasAlpha(), alpha.alpha);
    EXPECT_LE(MaxDifference(ours, theirs), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TiffVariants,
    ::testing::Combine(
        ::testing::Values(TiffDepth{"8bit", {"-depth", "8"}}, TiffDepth{"16bit", {"-depth", "16"}},
                          TiffDepth{"float", {"-define", "quantum:format=floating-point", "-depth", "32"}}),
        ::testing::Values(TiffAlpha{"opaque", {}, false},
                          TiffAlpha{"straight",
                                    {"-alpha", "set", "-channel", "A", "-fx", "0.01+0.99*i/w", "+channel",
                                     "-define", "tiff:alpha=unassociated"},
                                    true},
                          TiffAlpha{"premultiplied",
                                    {"-alpha", "set", "-channel", "A", "-fx", "0.01+0.99*i/w", "+channel",
                                     "-define", "tiff:alpha=associated"},
                                    true}),
        ::testing::Values(TiffOrientation{"TopLeft", false}, TiffOrientation{"TopRight", false},
                          TiffOrientation{"BottomRight", false}, TiffOrientation{"BottomLeft", false},
                          TiffOrientation{"LeftTop", true}, TiffOrientation{"RightTop", true},
                          TiffOrientation{"RightBottom", true}, TiffOrientation{"LeftBottom", true})),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name + "_" +
               std::get<2>(param.param).name;
    });

struct TiffEntry {
    uint16_t tag, type;
    uint32_t value;
};
constexpr uint16_t kTiffShort = 3, kTiffLong = 4;
constexpr uint32_t kTiffPixelsAt = 8;

// A little-endian TIFF of one directory of single-valued entries, its pixels at kTiffPixelsAt.
Bytes TiffOf(const Bytes& pixels, std::span<const TiffEntry> entries) {
    Bytes tiff{'I', 'I', 42, 0, 0, 0, 0, 0};
    StoreLittleEndian<uint32_t>(tiff.data() + 4, kTiffPixelsAt + uint32_t(pixels.size()));
    tiff = tiff + pixels;
    Bytes directory(2 + 12 * entries.size() + 4, 0);
    StoreLittleEndian<uint16_t>(directory.data(), uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = directory.data() + 2 + 12 * i;
        StoreLittleEndian<uint16_t>(e, entries[i].tag);
        StoreLittleEndian<uint16_t>(e + 2, entries[i].type);
        StoreLittleEndian<uint32_t>(e + 4, 1);
        if (entries[i].type == kTiffShort)
            StoreLittleEndian<uint16_t>(e + 8, uint16_t(entries[i].value));
        else
            StoreLittleEndian<uint32_t>(e + 8, entries[i].value);
    }
    return tiff + directory;
}

// An 8 x 2 RGB TIFF, uncompressed in one strip, whose tags claim an extra sample (unassociated alpha)
// while its pixels hold three samples: the claim is one the sample count cannot hold.
Bytes RgbTiffClaimingAnExtraSample(const Bytes& pixels) {
    const TiffEntry entries[] = {
        {256, kTiffShort, 8}, {257, kTiffShort, 2}, {258, kTiffShort, 8},
        {259, kTiffShort, 1}, {262, kTiffShort, 2}, {273, kTiffLong, kTiffPixelsAt},
        {277, kTiffShort, 3}, {278, kTiffShort, 2}, {279, kTiffLong, uint32_t(pixels.size())},
        {284, kTiffShort, 1}, {338, kTiffShort, 2}};
    return TiffOf(pixels, entries);
}

// The claimed alpha would be read one sample past each pixel, and past the end of the last row.
TEST(Codecs, TiffExtraSamplesThePixelsDoNotHoldAreNoAlpha) {
    Bytes pixels;
    for (uint8_t i = 0; i < 16; ++i)
        pixels.insert(pixels.end(), {uint8_t(10 * i), uint8_t(200 - i), uint8_t(7 * i)});
    const Bytes data = RgbTiffClaimingAnExtraSample(pixels);
    const ImageCodec& codec = CodecOf("TIFF");
    Result<ImageInfo> info = codec.readInfo(data, 0);
    ASSERT_TRUE(info.ok()) << info.status().message();
    EXPECT_FALSE(info->hasAlpha);
    EXPECT_EQ(info->depth, 24);
    const Image image = Decode(codec, data);
    ASSERT_EQ(image.Width(), 8u);
    ASSERT_EQ(image.Height(), 2u);
    EXPECT_FALSE(image.HasAlpha());
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(image.At(i % 8, i / 8), (Rgba{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2], 255}))
            << i;
}

class JpegOrientations : public ::testing::TestWithParam<uint16_t> {};

// A photograph's EXIF orientation turns it upright when it is decoded, its size turned with it, as
// ImageMagick's -auto-orient shows it.
TEST_P(JpegOrientations, DecodeUpright) {
    TempDir dir;
    MakePlasma(dir / "stored.jpg", "13x7", {"-quality", "95"});
    const uint16_t orientation = GetParam();
    const Bytes data = JpegWithOrientation(ReadBytes(dir / "stored.jpg"), orientation);
    WriteBytes(dir / "oriented.jpg", data);
    const bool turned = orientation >= 5;
    EXPECT_EQ(Identify(dir / "oriented.jpg", "%[EXIF:Orientation]"), std::to_string(orientation));
    Result<ImageInfo> info = CodecOf("JPEG").readInfo(data, 0);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->width, turned ? 7u : 13u);
    EXPECT_EQ(info->height, turned ? 13u : 7u);
    EXPECT_EQ(MaxDifference(Decode(CodecOf("JPEG"), data), ReferencePixels(dir / "oriented.jpg", true)), 0);
}

INSTANTIATE_TEST_SUITE_P(AllEight, JpegOrientations, ::testing::Range<uint16_t>(1, 9));

TEST(Codecs, InformationFromTheHeaders) {
    TempDir dir;
    MakePlasma(dir / "q.jpg", "40x30", {"-quality", "90", "-density", "300", "-units", "PixelsPerInch"});
    Result<ImageInfo> jpeg = CodecOf("JPEG").readInfo(ReadBytes(dir / "q.jpg"), 0);
    ASSERT_TRUE(jpeg.ok());
    EXPECT_NEAR(jpeg->quality, 90 * 1024 / 100, 11);
    EXPECT_DOUBLE_EQ(jpeg->hRes, 300);
    MakePlasma(dir / "cm.png", "40x30", {"-density", "40", "-units", "PixelsPerCentimeter"});
    Result<ImageInfo> png = CodecOf("PNGf").readInfo(ReadBytes(dir / "cm.png"), 0);
    ASSERT_TRUE(png.ok());
    EXPECT_NEAR(png->vRes, 101.6, 0.05);
    EXPECT_EQ(png->quality, kLosslessQuality);
}

TEST(Codecs, MultiImageFilesCountAndReadEachImage) {
    TempDir dir;
    for (const char* name : {"a.tif", "a.gif"}) {
        const std::string path = dir / name;
        Tool({kConvert, "-size", "8x6", "xc:red", "xc:lime", "xc:blue", path});
        const Bytes data = ReadBytes(path);
        const ImageCodec& codec = *FormatForData(data)->codec;
        Result<ImageInfo> info = codec.readInfo(data, 0);
        ASSERT_TRUE(info.ok()) << name;
        EXPECT_EQ(info->imageCount, 3u) << name;
        EXPECT_EQ(Decode(codec, data, 1).At(3, 3), (Rgba{0, 255, 0, 255})) << name;
        EXPECT_EQ(Decode(codec, data, 2).At(0, 0), (Rgba{0, 0, 255, 255})) << name;
        EXPECT_EQ(codec.openRows(data, 3).code(), err::kParamError) << name;
    }
}

// An image placed on a larger logical screen is drawn at its place, the screen transparent around it,
// whether its lines come in order or in the four interlaced passes.
TEST(Codecs, GifImagesLieOnTheirScreen) {
    for (const char* interlace : {"None", "GIF"}) {
        TempDir dir;
        MakePlasma(dir / "placed.gif", "20x13",
                   {"-colors", "50", "-set", "page", "40x30+5+7", "-interlace", interlace});
        Tool({kConvert, dir / "placed.gif[0]", "-background", "none", "-flatten",
              "PNG32:" + dir / "screen.png"});
        const Bytes data = ReadBytes(dir / "placed.gif");
        const Image ours = Decode(CodecOf("GIFf"), data);
        EXPECT_EQ(MaxDifference(ours, ReferencePixels(dir / "screen.png")), 0) << interlace;
        EXPECT_EQ(ours.At(4, 7).a, 0) << interlace;
        EXPECT_EQ(ours.At(24, 19).a, 255) << interlace;
        EXPECT_TRUE(ours.HasAlpha());
    }
}

// The image with the colour of its fully transparent pixels, which no viewer shows, made black.
Image WithTransparentBlack(Image image) {
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint8_t* p = image.Row(y); p < image.Row(y) + image.RowBytes(); p += 4)
            if (p[3] == 0)
                p[0] = p[1] = p[2] = 0;
    return image;
}

// Image N of an animation is shown as a viewer shows it (as `convert -coalesce` does): the images before
// it drawn in turn and disposed of as each says, whether kept, cleared to transparent or restored.
TEST(Codecs, GifImagesAreShownOverTheImagesBeforeThem) {
    struct Case {
        const char* name;
        const char* build; // convert's arguments between its name and the output, split at blanks
    };
    const Case cases[] = {
        {"optimised_plasma",
         "-seed 7 -size 40x30 plasma: ( +clone -region 10x9+5+4 -fill blue -colorize 100 +region ) "
         "( +clone -region 8x6+22+12 -negate +region ) ( +clone -region 40x2+0+15 -fill red -colorize 100 "
         "+region ) -colors 64 -layers optimize"},
        {"dispose_previous",
         "-dispose none -seed 7 -size 40x30 plasma: -dispose previous -page +5+4 -size 12x9 xc:blue "
         "-page +20+10 -size 10x8 xc:lime -dispose none -page +2+20 -size 30x6 xc:yellow -page +0+0 -size "
         "6x6 "
         "xc:red"},
        {"dispose_background",
         "-dispose none -size 40x30 gradient:navy-orange -dispose background -page +10+8 -size 20x15 "
         "xc:lime -dispose none -page +30+2 -size 8x25 xc:red -dispose background -page +15+20 -size 18x9 "
         "xc:yellow -page +0+0 -size 5x5 xc:white"},
        {"interlaced_transparent",
         "-dispose none -size 40x30 gradient:red-blue -dispose previous -page +6+3 -size 20x20 "
         "radial-gradient:white-none -dispose none -page +1+1 -size 7x7 xc:black -page +4+4 -size 3x3 "
         "xc:none -interlace GIF"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> build{kConvert};
        std::istringstream words(c.build);
        for (std::string word; words >> word;)
            build.push_back(word);
        build.push_back(dir / "a.gif");
        Tool(build);
        Tool({kConvert, dir / "a.gif", "-coalesce", "PNG32:" + dir / "shown-%d.png"});
        const Bytes data = ReadBytes(dir / "a.gif");
        Result<ImageInfo> info = CodecOf("GIFf").readInfo(data, 0);
        ASSERT_TRUE(info.ok()) << c.name;
        ASSERT_GE(info->imageCount, 4u) << c.name;
        for (uint32_t i = 0; i < info->imageCount; ++i) {
            const Image reference =
                WithTransparentBlack(ReferencePixels(dir / ("shown-" + std::to_string(i) + ".png")));
            EXPECT_EQ(MaxDifference(Decode(CodecOf("GIFf"), data, i), reference), 0)
                << c.name << " image " << i;
        }
    }
}

// The screen kept from the image opened last serves only the same file and its later images: each image is
// the same whether reached in order, backwards, by leaps, or after the images of another file, even one of
// the same size.
TEST(Codecs, GifImagesAreTheSameHoweverTheyAreReached) {
    TempDir dir;
    // Twelve images over a gradient, of each disposal in turn, and a file of the same size in other colours.
    std::vector<std::string> build{kConvert, "-dispose", "none", "-size", "40x30", "gradient:navy-orange"};
    const char* disposals[] = {"none", "previous", "background"};
    const char* colours[] = {"red", "lime", "blue", "yellow", "white", "black"};
    for (int k = 0; k < 11; ++k) {
        build.insert(build.end(), {"-dispose", disposals[k % 3], "-page",
                                   "+" + std::to_string(k * 7 % 30) + "+" + std::to_string(k * 5 % 22),
                                   "-size", "10x8", std::string("xc:") + colours[k % 6]});
    }
    build.push_back(dir / "a.gif");
    Tool(build);
    Bytes files[2] = {ReadBytes(dir / "a.gif"), ReadBytes(dir / "a.gif")};
    ASSERT_TRUE(files[0][10] & 0x80) << "no global colour table to change";
    files[1][13] ^= 0xFF; // the first colour's red
    WriteBytes(dir / "b.gif", files[1]);
    std::vector<Image> shown[2];
    for (int f = 0; f < 2; ++f) {
        const std::string name = f == 0 ? "a" : "b";
        Tool({kConvert, dir / (name + ".gif"), "-coalesce", "PNG32:" + dir / (name + "-%d.png")});
        for (int i = 0; i < 12; ++i)
            shown[f].push_back(
                WithTransparentBlack(ReferencePixels(dir / (name + "-" + std::to_string(i) + ".png"))));
    }
    ASSERT_GT(MaxDifference(shown[0][11], shown[1][11]), 0) << "the two files show the same";

    struct Step {
        int file;
        uint32_t image;
    };
    std::vector<Step> steps;
    for (uint32_t i = 0; i < 12; ++i)
        steps.push_back({0, i});
    steps.insert(steps.end(), {{1, 6}, {1, 7}, {0, 8}});
    for (uint32_t i = 12; i-- > 0;)
        steps.push_back({0, i});
    steps.insert(steps.end(), {{0, 7}, {0, 3}, {0, 11}, {0, 5}, {0, 6}, {0, 6}, {1, 2}, {0, 9}, {1, 11}});
    for (const Step& step : steps)
        EXPECT_EQ(MaxDifference(Decode(CodecOf("GIFf"), files[step.file], step.image),
                                shown[step.file][step.image]),
                  0)
            << "file " << step.file << " image " << step.image;
}

struct WriteCase {
    const char* name;
    const char* type;
    EncodeOptions options;
    const char* identify; // identify -format "%m %[type]" of the result
    double minPsnr;       // of ImageMagick's reading and ours against the source; infinity: equal
};
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

EncodeOptions With(std::optional<int32_t> depth, std::optional<int32_t> quality = {}, bool interlace = false,
                   bool packBits = false) {
    EncodeOptions o;
    o.depth = depth;
    o.quality = quality;
    o.interlace = interlace;
    o.packBits = packBits;
    o.hRes = o.vRes = 150;
    return o;
}

// A colour photograph large enough to be deflated in several bands on several threads is one valid
// image: ImageMagick and we read back every pixel as it was, with and without alpha.
TEST(Codecs, PngPhotographsWrittenInBandsReadBackExactly) {
    TempDir dir;
    MakePlasma(dir / "source.png", "640x481");
    Image source = ReferencePixels(dir / "source.png");
    for (const int32_t depth : {24, 32}) {
        if (depth == 32) {
            source.SetHasAlpha(true);
            for (uint32_t y = 100; y < 300; ++y)
                for (uint32_t x = 0; x < 640; x += 3)
                    source.Row(y)[4 * x + 3] = uint8_t(x + y);
        }
        Result<Bytes> encoded = Encode(CodecOf("PNGf"), source, With(depth));
        ASSERT_TRUE(encoded.ok()) << encoded.status().message();
        const std::string path = dir / "out.png";
        WriteBytes(path, *encoded);
        EXPECT_EQ(MaxDifference(ReferencePixels(path), source), 0) << depth;
        EXPECT_EQ(MaxDifference(Decode(CodecOf("PNGf"), *encoded), source), 0) << depth;
    }
}

// The bands a PNG is deflated in follow the image, not the processors: the same bytes on one processor
// as on all of them.
TEST(Codecs, PngBytesAreTheSameOnAnyNumberOfProcessors) {
    TempDir dir;
    MakePlasma(dir / "source.png", "2400x1600");
    const Image source = ReferencePixels(dir / "source.png");
    Bytes onAll, onOne;
    for (const bool one : {false, true}) {
        vell::testing::RunOnThread(one, [&] {
            Result<Bytes> encoded = Encode(CodecOf("PNGf"), source, With(24));
            ASSERT_TRUE(encoded.ok()) << encoded.status().message();
            (one ? onOne : onAll) = std::move(*encoded);
        });
    }
    ASSERT_FALSE(onAll.empty());
    EXPECT_TRUE(onAll == onOne) << onAll.size() << " bytes on every processor, " << onOne.size() << " on one";
}

class CodecWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CodecWrite, WritesWhatIdentifyAndTheCodecRead) {
    TempDir dir;
    const WriteCase& c = GetParam();
    MakePlasma(dir / "source.png", "53x29");
    Image source = ReferencePixels(dir / "source.png");
    if (c.options.depth == 32) { // a transparent corner
        source.SetHasAlpha(true);
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 10; ++x)
                source.Row(y)[4 * x + 3] = 0;
    }
    const ImageCodec& codec = CodecOf(c.type);
    Result<Bytes> encoded = Encode(codec, source, c.options);
    ASSERT_TRUE(encoded.ok()) << encoded.status().message();
    const std::string path = dir / "out";
    WriteBytes(path, *encoded);

    // GIF has no resolution, and OpenJPEG writes none.
    const bool resolution = c.type != std::string("GIFf") && c.type != std::string("jp2 ");
    EXPECT_EQ(Tool({kIdentify, "-units", "PixelsPerInch", "-format",
                    "%w %h %m %[type] %[fx:round(resolution.x)]", path}),
              std::string("53 29 ") + c.identify + (resolution ? " 150" : " 0"));
    const Image ours = Decode(codec, *encoded);
    if (c.options.depth == 32) {
        EXPECT_EQ(ours.At(5, 5).a, 0);
        EXPECT_EQ(ours.At(20, 20).a, 255);
        EXPECT_EQ(ReferencePixels(path).At(5, 5).a, 0);
    } else if (std::isinf(c.minPsnr) && c.options.depth != 40) {
        EXPECT_EQ(MaxDifference(ours, source), 0);
        EXPECT_EQ(MaxDifference(ReferencePixels(path), source), 0);
    } else {
        EXPECT_GE(Psnr(ours, source), c.minPsnr);
        EXPECT_GE(Psnr(ReferencePixels(path), ours), 45.0);
    }
    Result<ImageInfo> info = codec.readInfo(*encoded, 0);
    ASSERT_TRUE(info.ok());
    EXPECT_NEAR(info->hRes, resolution ? 150 : 72, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CodecWrite,
    ::testing::Values(
        WriteCase{"png24", "PNGf", With(24), "PNG TrueColor", INFINITY},
        WriteCase{"png32", "PNGf", With(32), "PNG TrueColorAlpha", INFINITY},
        WriteCase{"png_interlaced", "PNGf", With(24, {}, true), "PNG TrueColor", INFINITY},
        WriteCase{"png_palette", "PNGf", With(8), "PNG Palette", 25},
        WriteCase{"png_grey", "PNGf", With(40), "PNG Grayscale", 10},
        WriteCase{"jpeg", "JPEG", With(24, 950), "JPEG TrueColor", 27},
        WriteCase{"jpeg_grey", "JPEG", With(40, 950), "JPEG Grayscale", 10},
        WriteCase{"jpeg_progressive", "JPEG", With(24, 950, true), "JPEG TrueColor", 27},
        WriteCase{"tiff", "TIFF", With(24), "TIFF TrueColor", INFINITY},
        WriteCase{"tiff_packbits", "TIFF", With(24, {}, false, true), "TIFF TrueColor", INFINITY},
        WriteCase{"tiff_alpha", "TIFF", With(32), "TIFF TrueColorAlpha", INFINITY},
        WriteCase{"tiff_grey", "TIFF", With(40), "TIFF Grayscale", 10},
        WriteCase{"tiff_palette", "TIFF", With(8), "TIFF Palette", 25},
        WriteCase{"tiff_bilevel", "TIFF", With(1), "TIFF Bilevel", 3},
        WriteCase{"gif", "GIFf", With(8), "GIF Palette", 25},
        WriteCase{"gif_interlaced", "GIFf", With(8, {}, true), "GIF Palette", 25},
        WriteCase{"gif_alpha", "GIFf", With(32), "GIF PaletteAlpha", 25},
        WriteCase{"jp2_lossless", "jp2 ", With(24, kLosslessQuality), "JP2 TrueColor", INFINITY},
        WriteCase{"jp2_lossy", "jp2 ", With(24, kHighQuality), "JP2 TrueColor", 28}),
    [](const auto& param) { return std::string(param.param.name); });

struct PaletteCase {
    const char* type;
    int16_t depth;
    friend std::ostream& operator<<(std::ostream& out, const PaletteCase& c) {
        return out << c.type << " at depth " << c.depth;
    }
};

class PaletteTransparency : public ::testing::TestWithParam<PaletteCase> {};

// A picture of many colours whose only transparent pixels are its last rows: the palette fills before
// they are met, and they must still be written transparent, with indices within the palette.
TEST_P(PaletteTransparency, TransparentRowsAfterManyColoursStayTransparent) {
    TempDir dir;
    MakePlasma(
        dir / "source.png", "64x64",
        {"-alpha", "set", "-channel", "A", "-fx", "j<56?1:0", "+channel", "-define", "png:color-type=6"});
    Image source = ReferencePixels(dir / "source.png");
    source.SetHasAlpha(true);
    ASSERT_EQ(source.At(3, 60).a, 0);
    EncodeOptions options;
    options.depth = GetParam().depth;
    const ImageCodec& codec = CodecOf(GetParam().type);
    Result<Bytes> encoded = Encode(codec, source, options);
    ASSERT_TRUE(encoded.ok()) << encoded.status().message();
    WriteBytes(dir / "out", *encoded);
    const Image theirs = ReferencePixels(dir / "out"), ours = Decode(codec, *encoded);
    for (const Image* read : {&theirs, &ours}) {
        ASSERT_EQ(read->Width(), 64u);
        for (uint32_t y : {56u, 60u, 63u})
            for (uint32_t x : {0u, 31u, 63u})
                EXPECT_EQ(read->At(x, y).a, 0) << x << "," << y;
        EXPECT_EQ(read->At(10, 10).a, 255);
    }
    // The opaque rows keep the picture's colours (an index past the palette reads as black or garbage).
    if (GetParam().depth == 8) {
        Result<Image> top = Image::Create(64, 56), ourTop = Image::Create(64, 56);
        for (uint32_t y = 0; y < 56; ++y) {
            std::memcpy(top->Row(y), source.Row(y), source.RowBytes());
            std::memcpy(ourTop->Row(y), ours.Row(y), ours.RowBytes());
        }
        EXPECT_GE(Psnr(*ourTop, *top), 25.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PaletteTransparency,
                         ::testing::Values(PaletteCase{"GIFf", 8}, PaletteCase{"GIFf", 4},
                                           PaletteCase{"GIFf", 1}, PaletteCase{"PNGf", 8},
                                           PaletteCase{"PNGf", 4}, PaletteCase{"PNGf", 1}),
                         [](const auto& param) {
                             return std::string(param.param.type).substr(0, 3) +
                                    std::to_string(param.param.depth);
                         });

// A PNG of 194 bytes whose text chunk declares 1.9 GB.
Bytes PngWithAHugeTextChunk() {
    Bytes header(13);
    StoreBigEndian<uint32_t>(header.data(), 1);
    StoreBigEndian<uint32_t>(header.data() + 4, 1);
    header[8] = 8; // bits per sample
    header[9] = 2; // RGB
    Bytes png = Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} + PngChunk("IHDR", header);
    Bytes text(8);
    StoreBigEndian<uint32_t>(text.data(), 1'900'000'000);
    std::memcpy(text.data() + 4, "tEXt", 4);
    png = png + text + std::string_view("Comment");
    png.resize(194, 'x');
    return png;
}

// A GIF of 35 bytes whose screen is 16000 x 16000 pixels, with an image as large and a few bytes of data.
Bytes GifWithAHugeScreen() {
    Bytes gif = Bytes() + std::string_view("GIF89a");
    for (int side = 0; side < 2; ++side)
        gif.insert(gif.end(), {0x80, 0x3E});                     // 16000, little-endian
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two-colour global table
    gif.insert(gif.end(), {',', 0, 0, 0, 0, 0x80, 0x3E, 0x80, 0x3E, 0});
    gif.insert(gif.end(), {2, 2, 0x44, 0x01, 0, ';'});
    return gif;
}

// A GIF of 50 bytes whose screen is 16000 x 16000 pixels, with two images of one pixel in opposite
// corners: showing the second draws the first on the screen.
Bytes GifWithTwoDotsOnAHugeScreen() {
    Bytes gif = Bytes() + std::string_view("GIF89a");
    gif.insert(gif.end(), {0x80, 0x3E, 0x80, 0x3E});             // 16000 x 16000
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two-colour global table
    for (const uint8_t at : {0x00, 0x3E}) {
        const uint8_t low = at == 0 ? 0 : 0x7F; // 0 or 15999
        gif.insert(gif.end(), {',', low, at, low, at, 1, 0, 1, 0, 0});
        gif.insert(gif.end(), {2, 2, 0x4C, 0x01, 0}); // clear, colour 1, end
    }
    gif.push_back(';');
    return gif;
}

// A grey TIFF of 138 bytes, 51143 x 6 pixels of 22020 one-bit samples each in one uncompressed strip: its
// row of samples widened to 16 bits would take 2.25 GB.
Bytes TiffWithThousandsOfSamplesAPixel() {
    const TiffEntry entries[] = {
        {256, kTiffShort, 51143}, {257, kTiffShort, 6}, {258, kTiffShort, 1},
        {259, kTiffShort, 1},     {262, kTiffShort, 1}, {273, kTiffLong, kTiffPixelsAt},
        {277, kTiffShort, 22020}, {278, kTiffShort, 6}, {279, kTiffLong, 16}};
    return TiffOf(Bytes(16, 0xA5), entries);
}

struct DeclarationCase {
    const char* name;
    Bytes (*make)();
    size_t size;
    uint32_t index = 0; // the image read
};
void PrintTo(const DeclarationCase& c, std::ostream* out) {
    *out << c.name;
}

class HugeDeclarations : public ::testing::TestWithParam<DeclarationCase> {};

// What a small file declares does not decide what is allocated: reading its header and its rows, one
// at a time as a streaming encoder does, takes memory in proportion to the data that is there.
TEST_P(HugeDeclarations, SmallFilesStaySmallInMemory) {
    const Bytes data = GetParam().make();
    ASSERT_EQ(data.size(), GetParam().size);
    const ImageFormat* format = FormatForData(data);
    ASSERT_NE(format, nullptr);
    const MemoryGrowth growth = MemoryGrowthOf([&] {
        (void)format->codec->readInfo(data, 0);
        Result<std::unique_ptr<RowSource>> rows = format->codec->openRows(data, GetParam().index);
        // The files read past their first image are whole.
        EXPECT_TRUE(rows.ok() || GetParam().index == 0) << rows.status().message();
        if (!rows.ok())
            return;
        std::vector<uint8_t> row(size_t{(*rows)->Width()} * 4);
        for (uint32_t y = 0; y < (*rows)->Height() && (*rows)->ReadRow(row.data()).ok(); ++y) {
        }
    });
    ASSERT_GE(growth.mapped, 0);
    if (!kMemoryPeaksAreMeasurable)
        GTEST_SKIP() << "the sanitizer's own memory hides the peaks";
    EXPECT_LT(growth.mapped, 64 << 20);
    EXPECT_LT(growth.resident, 16 << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HugeDeclarations,
    ::testing::Values(DeclarationCase{"png_text_chunk", PngWithAHugeTextChunk, 194},
                      DeclarationCase{"gif_screen", GifWithAHugeScreen, 35},
                      DeclarationCase{"gif_screen_second_image", GifWithTwoDotsOnAHugeScreen, 50, 1},
                      DeclarationCase{"tiff_samples", TiffWithThousandsOfSamplesAPixel, 138}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Codecs, OpenJpegReadsTheJpeg2000Written) {
    TempDir dir;
    MakePlasma(dir / "source.png", "45x31");
    const Image source = ReferencePixels(dir / "source.png");
    Result<Bytes> encoded = Encode(CodecOf("jp2 "), source, With(24, kLosslessQuality));
    ASSERT_TRUE(encoded.ok());
    WriteBytes(dir / "out.jp2", *encoded);
    Tool({"/usr/bin/opj_decompress", "-quiet", "-i", dir / "out.jp2", "-o", dir / "back.png"});
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "back.png"), source), 0);
}

TEST(Codecs, JpegTargetSizeAndQuality) {
    TempDir dir;
    MakePlasma(dir / "source.png", "200x150");
    const Image source = ReferencePixels(dir / "source.png");
    EncodeOptions options;
    options.targetBytes = 4000;
    Result<Bytes> small = Encode(CodecOf("JPEG"), source, options);
    ASSERT_TRUE(small.ok());
    EXPECT_LE(small->size(), 4000u);
    EXPECT_GE(small->size(), 2000u);
    // A target no quality reaches: the lowest quality.
    options.targetBytes = 10;
    Result<Bytes> smallest = Encode(CodecOf("JPEG"), source, options);
    ASSERT_TRUE(smallest.ok());
    WriteBytes(dir / "smallest.jpg", *smallest);
    EXPECT_EQ(Identify(dir / "smallest.jpg", "%Q"), "1");
    options = {};
    options.quality = kNormalQuality;
    Result<Bytes> normal = Encode(CodecOf("JPEG"), source, options);
    ASSERT_TRUE(normal.ok());
    WriteBytes(dir / "q.jpg", *normal);
    EXPECT_EQ(Identify(dir / "q.jpg", "%Q"), "50");
}

// From quality 90 on, colour is kept at full resolution (4:4:4); below, it is halved each way (4:2:0).
TEST(Codecs, JpegChromaSamplingFollowsTheQuality) {
    TempDir dir;
    MakePlasma(dir / "source.png", "64x48");
    const Image source = ReferencePixels(dir / "source.png");
    const struct {
        int32_t quality; // the framework's scale, 0 to 1024
        const char* ijgQuality;
        const char* sampling;
    } cases[] = {{kHighQuality, "75", "2x2,1x1,1x1"},
                 {912, "89", "2x2,1x1,1x1"},
                 {922, "90", "1x1,1x1,1x1"},
                 {kLosslessQuality, "100", "1x1,1x1,1x1"}};
    for (const auto& c : cases) {
        EncodeOptions options;
        options.quality = c.quality;
        Result<Bytes> encoded = Encode(CodecOf("JPEG"), source, options);
        ASSERT_TRUE(encoded.ok());
        WriteBytes(dir / "q.jpg", *encoded);
        EXPECT_EQ(Identify(dir / "q.jpg", "%Q %[jpeg:sampling-factor]"),
                  std::string(c.ijgQuality) + " " + c.sampling);
    }
}

// libjpeg draws a JPEG whose data ends early to its last row, the missing part from no data: the rows
// come with the warning -39, and a whole JPEG's come with none.
TEST(Codecs, JpegDataEndingEarlyIsAWarning) {
    TempDir dir;
    MakePlasma(dir / "whole.jpg", "64x48", {"-quality", "90"});
    const Bytes whole = ReadBytes(dir / "whole.jpg");
    for (const size_t keep : {whole.size(), whole.size() * 4 / 5, whole.size() / 2}) {
        const ByteView data = ByteView(whole).first(keep);
        Result<std::unique_ptr<RowSource>> rows = CodecOf("JPEG").openRows(data, 0);
        ASSERT_TRUE(rows.ok()) << keep;
        Result<Image> image = ReadImage(**rows);
        ASSERT_TRUE(image.ok()) << keep;
        EXPECT_EQ((*rows)->Warning().code(), keep == whole.size() ? err::kNoError : err::kEndOfFile) << keep;
    }
    // Turned upright, the rows keep the warning.
    const Bytes turned = JpegWithOrientation(whole, 6);
    Result<std::unique_ptr<RowSource>> rows =
        CodecOf("JPEG").openRows(ByteView(turned).first(turned.size() / 2), 0);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ((*rows)->Warning().code(), err::kEndOfFile);
}

// What a JPEG cannot hold is refused with what it is: data of another precision than 8 bits (a 12-bit
// frame header, which ImageMagick refuses too) as unsupported, a picture wider or taller than 65500
// pixels as a wrong parameter naming the limit.
TEST(Codecs, JpegRefusesWhatItCannotHold) {
    TempDir dir;
    MakePlasma(dir / "eight.jpg", "64x48");
    Bytes twelve = ReadBytes(dir / "eight.jpg");
    const uint8_t frame[] = {0xFF, 0xC0};
    const auto sof = std::search(twelve.begin(), twelve.end(), std::begin(frame), std::end(frame));
    ASSERT_NE(sof, twelve.end());
    sof[1] = 0xC1; // extended sequential
    sof[4] = 12;   // the sample precision after the length
    WriteBytes(dir / "twelve.jpg", twelve);
    EXPECT_NE(testing::Run({kIdentify, dir / "twelve.jpg"}).exitCode, 0);
    const std::string refusal = "JPEG: a data precision of 12 bits is not supported, only of 8 bits.";
    Result<ImageInfo> info = CodecOf("JPEG").readInfo(twelve, 0);
    EXPECT_EQ(info.status().code(), err::kFeatureUnsupported);
    EXPECT_EQ(info.status().message(), refusal);
    Result<std::unique_ptr<RowSource>> rows = CodecOf("JPEG").openRows(twelve, 0);
    EXPECT_EQ(rows.status().code(), err::kFeatureUnsupported);
    EXPECT_EQ(rows.status().message(), refusal);

    for (const auto& [width, height] : {std::pair{65501u, 1u}, std::pair{1u, 65501u}}) {
        Result<Image> image = Image::Create(width, height, false);
        ASSERT_TRUE(image.ok());
        Result<Bytes> encoded = Encode(CodecOf("JPEG"), *image);
        EXPECT_EQ(encoded.status().code(), err::kParamError) << width << "x" << height;
        EXPECT_EQ(encoded.status().message(), "JPEG: a picture's sides are at most 65500 pixels.");
    }
    Result<Image> widest = Image::Create(65500, 1, false);
    ASSERT_TRUE(widest.ok());
    EXPECT_TRUE(Encode(CodecOf("JPEG"), *widest).ok());
}

TEST(Codecs, DamagedDataIsRefusedOrDecodedWithoutHarm) {
    TempDir dir;
    MakePlasma(dir / "source.png", "64x48");
    const Image source = ReferencePixels(dir / "source.png");
    for (const ImageFormat& format : ImageFormats()) {
        Result<Bytes> encoded = Encode(*format.codec, source, {});
        ASSERT_TRUE(encoded.ok()) << format.name;
        for (size_t cut : {size_t{0}, size_t{8}, size_t{30}, encoded->size() / 3, encoded->size() - 2}) {
            const ByteView part = ByteView(*encoded).first(cut);
            Result<ImageInfo> info = format.codec->readInfo(part, 0);
            Result<std::unique_ptr<RowSource>> rows = format.codec->openRows(part, 0);
            if (cut < 30) {
                EXPECT_FALSE(info.ok()) << format.name << " cut at " << cut;
                EXPECT_FALSE(rows.ok()) << format.name << " cut at " << cut;
            }
            if (rows.ok()) {
                Result<Image> image = ReadImage(**rows);
                if (image.ok()) {
                    EXPECT_EQ(image->Width(), 64u) << format.name << " cut at " << cut;
                }
            }
        }
    }
}

// Pixels that hardly compress, the same every time: a large output from a small image.
Image Noise(uint32_t width, uint32_t height, bool alpha) {
    Image image = Image::Create(width, height, alpha).value();
    uint32_t state = 12345;
    for (size_t i = 0; i < image.RowBytes() * height; ++i) {
        state = state * 1103515245u + 12345u;
        image.Pixels()[i] = uint8_t(state >> 23);
    }
    if (!alpha)
        for (size_t i = 3; i < image.RowBytes() * height; i += 4)
            image.Pixels()[i] = 255;
    return image;
}

struct StreamedCase {
    const char* name;
    const char* type;
    uint32_t width, height;
    EncodeOptions options;
};

// An encoder that streams its output into a memory file hands on pieces as it goes and ends with the same
// bytes as it writes without the file: the rows of a picture in one pixel map and in bands side by side,
// its size word behind the native stream's type word, PNG's deflated bands and libpng's own rows.
TEST(Codecs, StreamedOutputIsTheSameBytes) {
    EncodeOptions native = With(24);
    native.nativeImageTypeWord = true;
    const StreamedCase cases[] = {
        {"PICT", "PICT", 1200, 800, With(24)},
        {"PICT with alpha in bands", "PICT", 5000, 160, With(32)},
        {"native picture", "PICT", 1200, 801, native},
        {"PNG in bands", "PNGf", 1200, 800, With(24)},
        {"PNG grey through libpng", "PNGf", 2400, 1000, With(40)},
        {"PNG interlaced", "PNGf", 1000, 800, With(32, {}, true)},
    };
    for (const StreamedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Image source = Noise(c.width, c.height, c.options.depth == 32);
        Result<Bytes> whole = Encode(CodecOf(c.type), source, c.options);
        ASSERT_TRUE(whole.ok()) << whole.status().message();
        MemoryFileWriter file;
        if (!file.Valid())
            GTEST_SKIP() << "this system has no memory files";
        EncodeOptions options = c.options;
        options.streamInto = &file;
        Result<Bytes> rest = Encode(CodecOf(c.type), source, options);
        ASSERT_TRUE(rest.ok()) << rest.status().message();
        EXPECT_GE(file.Size(), kStreamedPiece);
        ASSERT_TRUE(file.Append(*rest));
        const SealedBytes sealed = file.Seal();
        ASSERT_TRUE(sealed.file.Valid());
        EXPECT_TRUE(CopyOfSealedBytes(sealed) == *whole)
            << sealed.size << " bytes streamed, " << whole->size() << " written whole";
    }
}

} // namespace
} // namespace vell::images
