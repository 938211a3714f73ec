// The formats table: lookups by type, compressor, extension, MIME type and data; the importer chosen by
// type first, then by the data; the stream type of a compressor; the output-type list.
#include "media/images/image_formats.h"
#include "media/images/image_test_support.h"

namespace vell::images {
namespace {

using namespace vell::images::testing;

TEST(ImageFormats, Lookups) {
    EXPECT_EQ(FormatForType(FourCC("PNGf"))->Extension(), "png");
    EXPECT_EQ(FormatForCompressor(FourCC("jpeg"))->type, FourCC("JPEG"));
    EXPECT_EQ(FormatForExtension("JPEG")->type, FourCC("JPEG"));
    EXPECT_EQ(FormatForExtension("tif")->type, FourCC("TIFF"));
    EXPECT_EQ(FormatForMimeType("image/png; charset=binary")->type, FourCC("PNGf"));
    EXPECT_EQ(FormatForType(FourCC("8BPS")), nullptr);
    EXPECT_EQ(FormatForExtension(""), nullptr);
    EXPECT_EQ(FormatForExtension("jp"), nullptr);
    EXPECT_EQ(FindExporter(FourCC("jpeg")), nullptr); // a compressor type is not a file type
    for (const ImageFormat& format : ImageFormats())
        EXPECT_EQ(FindExporter(format.type), &format) << format.name;
}

TEST(ImageFormats, StreamTypeOfACompressor) {
    const std::pair<const char*, const char*> rows[] = {{"WRLE", "BMPf"}, {"gif ", "GIFf"}, {"jpeg", "JPEG"},
                                                        {"png ", "PNGf"}, {"qdrw", "PICT"}, {"TIFF", "TIFF"},
                                                        {"jp2 ", "jp2 "}, {"rpza", "rpza"}};
    for (auto [compressor, stream] : rows)
        EXPECT_EQ(StreamTypeForCompressor(FourCC::FromText(compressor).value()),
                  FourCC::FromText(stream).value())
            << compressor;
}

TEST(ImageFormats, ImporterByTypeThenByData) {
    TempDir dir;
    MakePlasma(dir / "a.png", "8x8");
    const Bytes png = ReadBytes(dir / "a.png");
    EXPECT_EQ(FindImporter(FourCC("PNGf"), png)->type, FourCC("PNGf"));
    // A wrong type or none: the data decides.
    EXPECT_EQ(FindImporter(FourCC("JPEG"), png)->type, FourCC("PNGf"));
    EXPECT_EQ(FindImporter(FourCC(), png)->type, FourCC("PNGf"));
    // Data no format knows: the named format reads it (and reports the damage); without one, nothing does.
    const Bytes junk(64, 7);
    EXPECT_EQ(FindImporter(FourCC("GIFf"), junk)->type, FourCC("GIFf"));
    EXPECT_EQ(FindImporter(FourCC("ABCD"), junk), nullptr);
}

TEST(ImageFormats, OutputTypeList) {
    EXPECT_EQ(ImageOutputTypesText(), "BMPf|bmp|BMP Image\r"
                                      "GIFf|gif|GIF Image\r"
                                      "JPEG|jpg|JPEG Image\r"
                                      "jp2 |jp2|JPEG 2000 Image\r"
                                      "PICT|pct|PICT Image\r"
                                      "PNGf|png|PNG Image\r"
                                      "TIFF|tif|TIFF Image\r");
}

} // namespace
} // namespace vell::images
