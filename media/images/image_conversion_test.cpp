// Image information, conversion to every output type, the preview and its mark, the plug-in's own image
// stream and inserted image files, checked against identify and ImageMagick's pixels.
#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/large_buffer.h"
#include "media/images/byte_stream.h"
#include "media/images/image_conversion.h"
#include "media/images/image_information.h"
#include "media/images/image_sources.h"
#include "media/images/image_test_support.h"
#include "media/images/imaging_ready.h"
#include "media/images/pict.h"

#include <algorithm>

namespace vell::images {
namespace {

using namespace vell::images::testing;

// Opens a file for a test. An empty type lets the importer recognise the format, and a failure is
// reported with the importer's message.
ImageImporter Open(const std::string& path, FourCC type = FourCC()) {
    Result<ImageImporter> importer = ImageImporter::Open(ReadBytes(path), type);
    EXPECT_TRUE(importer.ok()) << importer.status().message();
    return std::move(*importer);
}

// One source and output pairing of the profile test; name becomes the test's name and appears in
// failures.
struct ProfileCase {
    const char* name;
    const char* source; // the source file's name: ImageMagick writes its format
    bool greyProfile;   // the profile describes grey colours
    const char* output; // the output type
    int32_t depth;      // -1: the output's default
    bool carried;       // the output holds the profile
};
// The cases are named in a failure's report.
void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << c.name;
}

class ColourProfiles : public ::testing::TestWithParam<ProfileCase> {};

// The source's ICC profile reaches an output that can hold it, byte for byte as ImageMagick reads it
// back, when it describes the colours written; an RGB profile is not put on grey pixels.
TEST_P(ColourProfiles, ReachTheOutputsThatHoldThem) {
    const ProfileCase& c = GetParam();
    TempDir dir;
    // A grey or RGB ICC profile, as the case asks, written to disk so ImageMagick can attach it.
    const Bytes profile = MakeIccProfile(c.greyProfile, "Display P3 test", 0.4866);
    WriteBytes(dir / "p.icc", profile);
    // Grey cases are made grey first, so the grey profile matches the pixels it is put on.
    MakePlasma(dir / c.source, "30x20",
               c.greyProfile ? std::vector<std::string>{"-colorspace", "Gray", "-profile", dir / "p.icc"}
                             : std::vector<std::string>{"-profile", dir / "p.icc"});
    // Guards the setup: the source must carry exactly this profile, or a profile missing from the
    // output would prove nothing.
    ASSERT_EQ(Tool({kConvert, dir / c.source, "icc:-"}), std::string(profile.begin(), profile.end()));
    ImageImporter source = Open(dir / c.source);
    // The importer reads the profile back byte for byte; ConvertImage puts this value in the
    // encode options.
    EXPECT_EQ(source.ColourProfile(), profile);
    ConversionSettings settings;
    settings.depth = c.depth;
    Result<ImageStreams> out = ConvertImage(source, FourCC::FromText(c.output).value(), settings, {});
    ASSERT_TRUE(out.ok()) << out.status().message();
    const std::string path = dir / "out";
    WriteBytes(path, out->data);
    // Run rather than Tool, because for outputs that hold no profile the extraction is expected to
    // fail, and its exit code is checked.
    const RunOutcome extracted = testing::Run({kConvert, path, "icc:-"});
    if (c.carried) {
        EXPECT_EQ(extracted.output, std::string(profile.begin(), profile.end()));
    } else {
        // With no profile, ImageMagick exits non-zero and prints nothing.
        EXPECT_NE(extracted.exitCode, 0);
        EXPECT_EQ(extracted.output, "");
    }
    // The size stays the same whatever the depth.
    EXPECT_EQ(Identify(path, "%w %h"), "30 20");
}

// Depth 40 gives grey output (the settings test reads it back as Grayscale): a grey profile is
// kept there, while an RGB profile is left off. GIF has no place for a profile.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ColourProfiles,
    ::testing::Values(ProfileCase{"jpeg_to_png", "a.jpg", false, "PNGf", -1, true},
                      ProfileCase{"jpeg_to_jpeg", "a.jpg", false, "JPEG", -1, true},
                      ProfileCase{"jpeg_to_tiff", "a.jpg", false, "TIFF", -1, true},
                      ProfileCase{"jpeg_to_png_palette", "a.jpg", false, "PNGf", 8, true},
                      ProfileCase{"png_to_jpeg", "a.png", false, "JPEG", -1, true},
                      ProfileCase{"tiff_to_png", "a.tif", false, "PNGf", -1, true},
                      ProfileCase{"grey_jpeg_to_grey_png", "a.jpg", true, "PNGf", 40, true},
                      ProfileCase{"rgb_profile_not_on_grey", "a.jpg", false, "PNGf", 40, false},
                      ProfileCase{"gif_holds_none", "a.jpg", false, "GIFf", -1, false}),
    [](const auto& param) { return std::string(param.param.name); });

// A PNG's gamma, chromaticities and sRGB intent reach a PNG as they were; a TIFF holds the
// chromaticities (it has no place for the others). ImageMagick reads them back.
TEST(ImageConversion, PngColourChunksReachTheOutputsThatHoldThem) {
    TempDir dir;
    // The plain PNG is written without gAMA and cHRM, so the only such chunks in the test files
    // are the ones inserted below.
    MakePlasma(dir / "plain.png", "30x20", {"-define", "png:exclude-chunk=gAMA,cHRM"});
    const Bytes plain = ReadBytes(dir / "plain.png");
    // The 33 bytes are the PNG signature (8) and the IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC); the chunks are inserted at that point.
    ASSERT_GT(plain.size(), 33u);
    // Packs each value as four big-endian bytes, the byte order of PNG chunk data.
    const auto be32 = [](std::initializer_list<uint32_t> values) {
        Bytes bytes;
        for (uint32_t v : values) {
            bytes.resize(bytes.size() + 4);
            StoreBigEndian<uint32_t>(bytes.data() + bytes.size() - 4, v);
        }
        return bytes;
    };
    const Bytes gamma = PngChunk("gAMA", be32({80000}));
    // A wide-gamut display's primaries, not sRGB's.
    const Bytes chromaticities =
        PngChunk("cHRM", be32({31270, 32900, 64000, 33000, 21000, 71000, 15000, 6000}));
    const Bytes intent = PngChunk("sRGB", {2});
    // The chunks go after the header chunk, in front of the image data.
    const auto withChunks = [&](const std::string& name, const Bytes& chunks) {
        Bytes png = plain;
        png.insert(png.begin() + 33, chunks.begin(), chunks.end());
        WriteBytes(dir / name, png);
    };
    withChunks("described.png", gamma + chromaticities);
    withChunks("srgb.png", intent);
    struct Case {
        const char* source;
        const char* output;
        std::vector<Bytes> chunks;     // found in the output as they were
        std::vector<std::string> seen; // lines of identify -verbose
    };
    // TIFF carries no PNG chunks, so its case only checks identify's reading of the
    // chromaticities.
    const Case cases[] = {
        {"described.png", "PNGf", {gamma, chromaticities}, {"Gamma: 0.8\n", "png:cHRM: chunk was found"}},
        {"srgb.png", "PNGf", {intent}, {"png:sRGB: intent=2"}},
        {"described.png", "TIFF", {}, {"green primary: (0.21,0.71)", "white point: (0.3127,0.329)"}},
    };
    for (const Case& c : cases) {
        ImageImporter source = Open(dir / c.source);
        Result<ImageStreams> out = ConvertImage(source, FourCC::FromText(c.output).value(), {}, {});
        ASSERT_TRUE(out.ok()) << out.status().message();
        const std::string path = dir / "out";
        WriteBytes(path, out->data);
        // Each chunk must appear in the output exactly as PngChunk built it.
        for (const Bytes& chunk : c.chunks)
            EXPECT_NE(std::search(out->data.begin(), out->data.end(), chunk.begin(), chunk.end()),
                      out->data.end())
                << c.source << " to " << c.output << ": "
                << std::string(chunk.begin() + 4, chunk.begin() + 8);
        const std::string verbose = Tool({kIdentify, "-verbose", path});
        for (const std::string& line : c.seen)
            EXPECT_NE(verbose.find(line), std::string::npos)
                << c.source << " to " << c.output << ": " << line;
        // ImageMagick reads a PNG's pixels through its gamma, so the pixels are compared as stored.
        EXPECT_EQ(MaxDifference(Decode(CodecOf(c.output), out->data), Decode(CodecOf("PNGf"), plain)), 0)
            << c.output;
    }
}

// A photograph taken on its side converts upright: the output is turned, and carries no orientation
// that a reader would apply again.
TEST(ImageConversion, OrientedPhotographsConvertUpright) {
    TempDir dir;
    // Quality 95 keeps the stored JPEG close to the plasma for the PSNR check.
    MakePlasma(dir / "stored.jpg", "40x24", {"-quality", "95"});
    // Orientation 6 on the stored 40x24 pixels, so an upright output is 24 wide and 40 high.
    WriteBytes(dir / "photo.jpg", JpegWithOrientation(ReadBytes(dir / "stored.jpg"), 6));
    for (const char* output : {"PNGf", "JPEG", "TIFF"}) {
        ImageImporter source = Open(dir / "photo.jpg");
        Result<ImageStreams> out = ConvertImage(source, FourCC::FromText(output).value(), {}, {});
        ASSERT_TRUE(out.ok()) << output;
        EXPECT_EQ(out->width, 24u) << output;
        EXPECT_EQ(out->height, 40u) << output;
        WriteBytes(dir / "out", out->data);
        const std::string seen = Identify(dir / "out", "%w %h %[orientation]");
        // Either no orientation or the identity orientation is accepted; neither makes a reader
        // turn the image again.
        EXPECT_TRUE(seen == "24 40 Undefined" || seen == "24 40 TopLeft") << output << ": " << seen;
        // At least 25 dB against the photograph's reference pixels, which allows for lossy
        // outputs.
        EXPECT_GE(Psnr(ReferencePixels(dir / "out"), ReferencePixels(dir / "photo.jpg", true)), 25.0)
            << output;
    }
}

TEST(ImageInformation, TheTenRows) {
    TempDir dir;
    // 150 pixels per inch, written into the PNG, shows up in both resolution rows.
    MakePlasma(dir / "a.png", "120x80", {"-density", "150", "-units", "PixelsPerInch"});
    const ImageImporter importer = Open(dir / "a.png");
    Result<std::string> text = ImageInformationText(importer);
    ASSERT_TRUE(text.ok());
    // Rows end in \r. Quality reads 1024 for a PNG, and the size is the importer's data size.
    EXPECT_EQ(*text, "Height (px): 80\rWidth (px): 120\rDepth (bits): 24\rQuality: 1024\r"
                     "V Resolution (dpi): 150\rH Resolution (dpi): 150\rImage Count: 1\rSize (bytes): " +
                         std::to_string(importer.Data().size()) +
                         "\rCompressor Type: png \rCompressor Description: PNG\r");
}

TEST(ImageInformation, SidesAbove32767AreShownAsTheyAre) {
    // A 40000-pixel side, above 32767, must still be printed in full.
    Result<Image> wide = Image::Filled(40000, 2, {255, 0, 0, 255});
    ASSERT_TRUE(wide.ok());
    Result<Bytes> png = Encode(CodecOf("PNGf"), *wide);
    ASSERT_TRUE(png.ok());
    Result<ImageImporter> importer = ImageImporter::Open(*png);
    ASSERT_TRUE(importer.ok());
    Result<std::string> text = ImageInformationText(*importer);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("Width (px): 40000\r"), std::string::npos) << *text;
}

TEST(ImageInformation, Failures) {
    TempDir dir;
    MakePlasma(dir / "a.gif", "20x20");
    // Data that is not what the named format reads, but that no format recognises either.
    Bytes junk = ReadBytes(dir / "a.gif");
    // With the first byte changed, the file still opens under the named type, but its description
    // fails with kImageDataNotValid.
    junk[0] = 'X';
    Result<ImageImporter> importer = ImageImporter::Open(junk, FourCC("GIFf"));
    ASSERT_TRUE(importer.ok());
    Result<std::string> text = ImageInformationText(*importer);
    EXPECT_EQ(text.code(), err::kImageDataNotValid);
    EXPECT_EQ(text.status().message(), "GIGetImageDescription failure");
    // Recognised, but the headers are cut short.
    Bytes cut = ReadBytes(dir / "a.gif");
    // 12 bytes keep the file recognised but cut its headers, which gives a different code.
    cut.resize(12);
    importer = ImageImporter::Open(cut, FourCC("GIFf"));
    ASSERT_TRUE(importer.ok());
    EXPECT_EQ(ImageInformationText(*importer).code(), err::kBadImageDescription);
    // An unknown type fails at Open itself.
    EXPECT_EQ(ImageImporter::Open(Bytes(40, 1), FourCC("ABCD")).code(), err::kBadComponentType);
}

TEST(ImagingReady, NeedsVersion4AndAJpegExporter) {
    // Each probe sets the readiness that ImagingReady reports: a failing probe leaves it false,
    // and a later successful one makes it true, so the order of these checks matters.
    EXPECT_FALSE(ProbeImaging(0x03050000).ok());
    EXPECT_FALSE(ImagingReady());
    EXPECT_TRUE(ProbeImaging(0x07600000).ok());
    EXPECT_TRUE(ImagingReady());
}

TEST(ImageSources, ContainerStreamsBecomeImporterInput) {
    const Bytes picture = {1, 2, 3};
    // A picture stream gets a file header back in front: the 3 picture bytes plus 512 give 515.
    Result<TypedImageData> pict = PrepareContainerImage(kPictType, picture);
    ASSERT_TRUE(pict.ok());
    EXPECT_EQ(pict->type, kPictType);
    EXPECT_EQ(pict->data.size(), 515u);
    Result<TypedImageData> native = PrepareContainerImage(kNativeImageType, PackNativeImage(picture));
    ASSERT_TRUE(native.ok());
    EXPECT_EQ(native->type, kPictType);
    EXPECT_EQ(native->data.size(), 515u);
    // The picture starts right after those 512 bytes.
    EXPECT_EQ(native->data[512], 1);
    // A native stream that starts with another type word is passed on as that type, with the word
    // removed.
    Result<TypedImageData> png = PrepareContainerImage(kNativeImageType, {'P', 'N', 'G', 'f', 9, 9});
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png->type, FourCC("PNGf"));
    EXPECT_EQ(png->data, (Bytes{9, 9}));
    // Fewer than four bytes cannot hold a type word.
    EXPECT_EQ(PrepareContainerImage(kNativeImageType, {'P', 'N'}).code(), err::kBadImageDescription);
    // Other types pass through unchanged.
    Result<TypedImageData> other = PrepareContainerImage(FourCC("GIFf"), {5});
    EXPECT_EQ(other->data, Bytes{5});
    // A file shorter than a picture file's header is no picture.
    Result<Bytes> stripped = StripPictFileHeader(Bytes(100, 0));
    EXPECT_EQ(stripped.code(), err::kBadImageDescription);
    EXPECT_EQ(stripped.status().message(), "Unrecognized image format");
}

// minPsnr INFINITY means the output's pixels must equal the source's reference pixels exactly.
struct OutputCase {
    const char* type;
    const char* identify; // identify's format name
    double minPsnr;
};
void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.type;
}

class ConvertTo : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ConvertTo, EveryOutputTypeIsReadByIdentify) {
    TempDir dir;
    const OutputCase& c = GetParam();
    MakePlasma(dir / "source.jpg", "90x60", {"-quality", "95"});
    ImageImporter source = Open(dir / "source.jpg");
    const FourCC type = FourCC::FromText(c.type).value();
    Result<ImageStreams> out = ConvertImage(source, type, {}, {});
    ASSERT_TRUE(out.ok()) << out.status().message();
    EXPECT_EQ(out->type, type);
    EXPECT_EQ(out->width, 90u);
    EXPECT_EQ(out->height, 60u);
    // Only a JPEG 2000 output gets a preview.
    EXPECT_EQ(out->preview.has_value(), type == FourCC("jp2 "));
    // Pictures are stored without the file header: the file gets it back.
    Bytes file = out->data;
    if (type == kPictType) {
        // The stored picture starts at offset 0, so putting kPictFileHeaderSize zero bytes in
        // front makes a file identify reads.
        EXPECT_EQ(PictPictureOffset(file), 0u);
        file.insert(file.begin(), kPictFileHeaderSize, 0);
    }
    WriteBytes(dir / "out", file);
    EXPECT_EQ(Identify(dir / "out", "%m %w %h"), std::string(c.identify) + " 90 60");
    EXPECT_GE(Psnr(ReferencePixels(dir / "out"), ReferencePixels(dir / "source.jpg")), c.minPsnr);
}

// Test names use the first three characters of the type, which drops the trailing space of "jp2 ".
INSTANTIATE_TEST_SUITE_P(OutputTypes, ConvertTo,
                         ::testing::Values(OutputCase{"BMPf", "BMP3", INFINITY},
                                           OutputCase{"GIFf", "GIF", 22}, OutputCase{"JPEG", "JPEG", 26},
                                           OutputCase{"jp2 ", "JP2", 28},
                                           OutputCase{"PICT", "PICT", INFINITY},
                                           OutputCase{"PNGf", "PNG", INFINITY},
                                           OutputCase{"TIFF", "TIFF", INFINITY}),
                         [](const auto& param) { return std::string(param.param.type).substr(0, 3); });

// Every line of the output-type list converts.
TEST(Conversion, TheOutputTypeListMatchesTheExporters) {
    // Lines are separated by \r, and each begins with a four-character type.
    std::string_view list = ImageOutputTypesText();
    size_t lines = 0;
    while (!list.empty()) {
        const std::string_view line = list.substr(0, list.find('\r'));
        EXPECT_NE(FindExporter(FourCC::FromText(line.substr(0, 4)).value()), nullptr) << line;
        // Drops the line and its \r.
        list.remove_prefix(line.size() + 1);
        ++lines;
    }
    // One line per registered format.
    EXPECT_EQ(lines, ImageFormats().size());
}

TEST(Conversion, SettingsReachTheExporter) {
    TempDir dir;
    MakePlasma(dir / "source.png", "64x48");
    ImageImporter source = Open(dir / "source.png");
    // Starts from default settings and changes only the fields the lambda sets.
    auto settingsWith = [](auto set) {
        ConversionSettings settings;
        set(settings);
        return settings;
    };
    struct Case {
        const char* file;
        FourCC type;
        ConversionSettings settings;
        std::vector<std::string> identify; // the options before the file; its answer
        std::string answer;
    } cases[] = {
        {"q.jpg",
         FourCC("JPEG"),
         settingsWith([](ConversionSettings& s) { s.quality = 512; }),
         {"-format", "%Q"},
         "50"},
        // A resolution whose other axis is -1: that axis keeps the source's (72).
        {"r.png",
         FourCC("PNGf"),
         settingsWith([](ConversionSettings& s) {
             s.hRes = 300;
             s.vRes = -1;
             // Depth 40 reads back as Grayscale, and interlace 1 as PNG interlacing.
             s.depth = 40;
             s.interlace = 1;
         }),
         {"-units", "PixelsPerInch", "-format",
          "%[fx:round(resolution.x)] %[fx:round(resolution.y)] %[type] %[interlace]"},
         "300 72 Grayscale PNG"},
        {"p.tif",
         FourCC("TIFF"),
         settingsWith([](ConversionSettings& s) { s.packBits = 1; }),
         {"-format", "%C"},
         "RLE"},
    };
    // Quality 512 on the 0-to-1024 scale reads back as JPEG quality 50, and packBits 1 reads back
    // as RLE compression.
    for (const Case& c : cases) {
        Result<ImageStreams> converted = ConvertImage(source, c.type, c.settings, {});
        ASSERT_TRUE(converted.ok()) << c.file;
        WriteBytes(dir / c.file, converted->data);
        std::vector<std::string> arguments{kIdentify};
        arguments.insert(arguments.end(), c.identify.begin(), c.identify.end());
        arguments.push_back(dir / c.file);
        EXPECT_EQ(Tool(arguments), c.answer) << c.file;
    }
}

TEST(Conversion, TranscodeCopiesTheDataOfTheSameFormat) {
    TempDir dir;
    MakePlasma(dir / "source.jpg", "32x32");
    ImageImporter source = Open(dir / "source.jpg");
    ConversionSettings settings;
    settings.transcode = 1;
    // Same format, first image, no depth or resolution set: the bytes are exactly the source
    // file's.
    Result<ImageStreams> same = ConvertImage(source, FourCC("JPEG"), settings, {});
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same->data, ReadBytes(dir / "source.jpg"));
    settings.transcode = -5; // any value but 0 and -1 ("not set")
    same = ConvertImage(source, FourCC("JPEG"), settings, {});
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same->data, ReadBytes(dir / "source.jpg"));
    settings.transcode = 0;
    same = ConvertImage(source, FourCC("JPEG"), settings, {});
    ASSERT_TRUE(same.ok());
    // With transcode 0 the JPEG is re-encoded, so the bytes differ.
    EXPECT_NE(same->data, ReadBytes(dir / "source.jpg"));
}

TEST(Conversion, ImageIndexAndFailures) {
    TempDir dir;
    // Two frames, red then blue.
    Tool({kConvert, "-size", "6x4", "xc:red", "xc:blue", dir / "two.gif"});
    ImageImporter source = Open(dir / "two.gif");
    ConversionSettings settings;
    // Indexes count from 1, so 2 is the blue frame.
    settings.imageIndex = 2;
    Result<ImageStreams> second = ConvertImage(source, FourCC("PNGf"), settings, {});
    ASSERT_TRUE(second.ok());
    WriteBytes(dir / "second.png", second->data);
    EXPECT_EQ(ReferencePixels(dir / "second.png").At(0, 0), (Rgba{0, 0, 255, 255}));
    // Past the last frame: kParamError, with the importer's message after "Conversion failed".
    settings.imageIndex = 3;
    Result<ImageStreams> none = ConvertImage(source, FourCC("PNGf"), settings, {});
    EXPECT_EQ(none.code(), err::kParamError);
    EXPECT_EQ(none.status().message(), "Conversion failed The image data holds fewer images.");
    // An empty type is the source's compressor type, "gif ": no exporter has that type.
    Result<ImageStreams> unnamed = ConvertImage(source, FourCC(), {}, {});
    EXPECT_EQ(unnamed.code(), err::kBadComponentType);
    EXPECT_EQ(unnamed.status().message(), "Could not find QT exporter for specified image type");
}

// The waveform's drawing surface: padded rows, alpha 0 meaning nothing.
TEST(Conversion, DrawingSurfacesAreExportedOpaque) {
    // Two rows of 16 bytes for a width of 3 pixels: 12 bytes of pixels and 4 of padding in each,
    // all with alpha 0.
    std::vector<uint8_t> surface(16 * 2, 0);
    surface[0] = 255;          // (0, 0) red
    // Row 1 starts at byte 16, pixel 1 at +4, and its blue channel at +2.
    surface[16 + 4 + 2] = 255; // (1, 1) blue
    auto rows = RowsOfSurface(surface.data(), 16, 3, 2);
    Result<Bytes> png = FindExporter(FourCC("PNGf"))->codec->encode(*rows, {});
    ASSERT_TRUE(png.ok());
    const Image back = Decode(CodecOf("PNGf"), *png);
    EXPECT_EQ(back.At(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(back.At(1, 1), (Rgba{0, 0, 255, 255}));
    // Alpha 0 is exported as opaque, and untouched pixels come out black.
    EXPECT_EQ(back.At(2, 1), (Rgba{0, 0, 0, 255}));
}

TEST(PreviewMark, BracketsOfA100By60Preview) {
    // t = 1, a = 60 / 16 = 3, the corners' rectangle is inset by (6, 3): (3, 6, 57, 94).
    const PreviewMark mark(100, 60);
    // In each corner, a horizontal arm of a = 3 pixels and a vertical arm of 3 pixels meet at the
    // corner pixel, which they share.
    const std::pair<int, int> undrawn[] = {{6, 3},  {7, 3},  {8, 3},  {6, 4},  {6, 5},   {93, 3},  {91, 3},
                                           {93, 5}, {6, 56}, {8, 56}, {6, 54}, {93, 56}, {91, 56}, {93, 54}};
    for (auto [x, y] : undrawn)
        EXPECT_TRUE(mark.Undrawn(x, y)) << x << "," << y;
    int count = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            count += mark.Undrawn(x, y) ? 1 : 0;
    // Five pixels per corner, and none elsewhere.
    EXPECT_EQ(count, 4 * 5);
    // Applying it to rows paints exactly those pixels white.
    Result<Image> image = Image::Filled(100, 60, {0, 0, 0, 255});
    ASSERT_TRUE(image.ok());
    // Apply must paint exactly the pixels Undrawn names, checked over the whole image.
    for (uint32_t y = 0; y < 60; ++y)
        mark.Apply(y, image->Row(y));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(image->At(x, y) == kWhite, mark.Undrawn(x, y)) << x << "," << y;
}

TEST(Preview, JpegWithMarkOrSizeOnly) {
    Result<Image> image = Image::Filled(256, 200, {0, 0, 0, 255});
    ASSERT_TRUE(image.ok());
    Result<ImageStreams> preview = MakePreview(*image, {1024, true});
    ASSERT_TRUE(preview.ok());
    ASSERT_TRUE(preview->preview.has_value());
    const Image decoded = Decode(CodecOf("JPEG"), *preview->preview);
    // 200 / 128 = 1 pixel thick; corner rectangle inset by (16, 12).
    EXPECT_GT(decoded.At(16, 12).r, 200);
    // A pixel inside the brackets stays black.
    EXPECT_LT(decoded.At(40, 40).r, 30);
    // A negative quality gives no JPEG, but the size is still answered.
    preview = MakePreview(*image, {-1, true});
    ASSERT_TRUE(preview.ok());
    EXPECT_FALSE(preview->preview.has_value());
    EXPECT_EQ(preview->width, 256u);
}

TEST(NativeImage, APictPictureBehindItsTypeWord) {
    TempDir dir;
    MakePlasma(dir / "source.png", "50x30");
    const Image source = ReferencePixels(dir / "source.png");
    Result<ImageStreams> native = ExportNativeImage(source, 72, 72, {512, true});
    ASSERT_TRUE(native.ok());
    EXPECT_EQ(native->type, kNativeImageType);
    // The stream starts with the PICT type word, big-endian.
    EXPECT_EQ(LoadBE32(native->data.data()), kPictType.value());
    EXPECT_EQ(native->width, 50u);
    ASSERT_TRUE(native->preview.has_value());
    // Rebuilds a picture file: a zero header, then the data after the 4-byte type word.
    Bytes file(kPictFileHeaderSize, 0);
    file.insert(file.end(), native->data.begin() + 4, native->data.end());
    WriteBytes(dir / "native.pct", file);
    // The encode is lossless, so the pixels match exactly.
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "native.pct"), source), 0);
    // And the importer reads the stream back as a container holds it.
    Result<TypedImageData> input = PrepareContainerImage(kNativeImageType, native->data);
    ASSERT_TRUE(input.ok());
    Result<ImageImporter> back = ImageImporter::Open(std::move(input->data), input->type);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(MaxDifference(*back->Decode(), source), 0);
}

// A large output of an encoder that streams is handed over in a sealed memory file, not in the data: a
// PNG ImageMagick reads back pixel for pixel, and the plug-in's own image stream that reads back as a
// container holds it. A smaller one comes back whole in the data.
TEST(NativeImage, LargeOutputsComeInSealedMemoryFiles) {
    // Without memory files nothing is streamed or sealed, so the test does not apply.
    if (!MemoryFileWriter().Valid())
        GTEST_SKIP() << "this system has no memory files";
    TempDir dir;
    // Random noise keeps a 1400x1000 PNG from compressing below kMappedFrom.
    Tool({kConvert, "-size", "1400x1000", "xc:gray", "+noise", "Random", "-depth", "8", dir / "noise.png"});
    const Image source = ReferencePixels(dir / "noise.png");
    ImageImporter importer = Open(dir / "noise.png");
    // Preview quality -1, so only the image is encoded.
    Result<ImageStreams> png = ConvertImage(importer, FourCC("PNGf"), {}, {-1, true});
    ASSERT_TRUE(png.ok()) << png.status().message();
    ASSERT_TRUE(png->sealed.file.Valid());
    EXPECT_TRUE(png->data.empty());
    EXPECT_GE(png->DataSize(), LargeBuffer::kMappedFrom);
    WriteBytes(dir / "out.png", png->CopyOfData());
    EXPECT_EQ(Identify(dir / "out.png", "%m %w %h"), "PNG 1400 1000");
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "out.png"), source), 0);

    // The native picture of the same pixels is large enough to be sealed as well.
    Result<ImageStreams> native = ExportNativeImage(source, 72, 72, {-1, true});
    ASSERT_TRUE(native.ok()) << native.status().message();
    ASSERT_TRUE(native->sealed.file.Valid());
    Result<TypedImageData> input = PrepareContainerImage(kNativeImageType, native->CopyOfData());
    ASSERT_TRUE(input.ok());
    Result<ImageImporter> back = ImageImporter::Open(std::move(input->data), input->type);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(MaxDifference(*back->Decode(), source), 0);

    // Streamed in pieces, but under a mapped block's size: taken back into memory whole.
    Tool({kConvert, "-size", "300x300", "xc:gray", "+noise", "Random", "-depth", "8", dir / "small.png"});
    ImageImporter small = Open(dir / "small.png");
    Result<ImageStreams> kept = ConvertImage(small, FourCC("PNGf"), {}, {-1, true});
    ASSERT_TRUE(kept.ok());
    EXPECT_FALSE(kept->sealed.file.Valid());
    // Bigger than one streamed piece, so it went through the memory file, but below kMappedFrom,
    // so it came back into data.
    EXPECT_GT(kept->data.size(), kStreamedPiece);
    EXPECT_LT(kept->data.size(), LargeBuffer::kMappedFrom);
    WriteBytes(dir / "small-out.png", kept->data);
    EXPECT_EQ(MaxDifference(ReferencePixels(dir / "small-out.png"), ReferencePixels(dir / "small.png")), 0);
}

TEST(InsertedImage, StreamTypesAndPreviews) {
    TempDir dir;
    MakePlasma(dir / "a.gif", "40x20");
    MakePlasma(dir / "a.jpg", "40x20");
    MakePlasma(dir / "a.pct", "40x20");
    // A GIF gets the stream type "GIFf" and a preview.
    Result<ImageStreams> gif = PrepareInsertedImage(ReadBytes(dir / "a.gif"), FourCC(), {});
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(gif->type, FourCC("GIFf"));
    EXPECT_TRUE(gif->preview.has_value());
    Result<ImageStreams> jpeg = PrepareInsertedImage(ReadBytes(dir / "a.jpg"), FourCC(), {});
    ASSERT_TRUE(jpeg.ok());
    EXPECT_EQ(jpeg->type, FourCC("JPEG"));
    // A JPEG is kept as it is, with no preview.
    EXPECT_FALSE(jpeg->preview.has_value());
    EXPECT_EQ(jpeg->data, ReadBytes(dir / "a.jpg"));
    Result<ImageStreams> pict = PrepareInsertedImage(ReadBytes(dir / "a.pct"), FourCC(), {});
    ASSERT_TRUE(pict.ok());
    EXPECT_EQ(pict->type, kPictType);
    // The picture loses its file header.
    EXPECT_EQ(pict->data.size(), ReadBytes(dir / "a.pct").size() - kPictFileHeaderSize);
    EXPECT_EQ(pict->width, 40u);
    // By reference only the size is taken.
    Result<ImageInfo> size = DescribeInsertedImage(Open(dir / "a.gif"));
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size->height, 20u);
    // A picture file cut shorter than its header.
    Result<ImageStreams> shortFile = PrepareInsertedImage(Bytes(300, 0), FourCC("PICT"), {});
    EXPECT_EQ(shortFile.status().message(), "Unrecognized image format");
}

} // namespace
} // namespace vell::images
