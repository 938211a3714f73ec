// The palettes of indexed output: exact for few colours, median cut for more, a transparent entry of its
// own when asked.
#include "media/images/image_test_support.h"
#include "media/images/palette.h"

#include <array>

namespace vell::images {
namespace {

using namespace vell::images::testing;

int WorstError(const Image& image, const IndexedImage& indexed) {
    int worst = 0;
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x) {
            const Rgba s = image.At(x, y),
                       c = indexed.palette[indexed.indices[size_t{y} * image.Width() + x]];
            worst = std::max({worst, std::abs(s.r - c.r), std::abs(s.g - c.g), std::abs(s.b - c.b)});
        }
    return worst;
}

TEST(Palette, FewColoursAreKeptExactly) {
    Result<Image> image = Image::Filled(5, 3, kWhite);
    std::memcpy(image->Row(1) + 4, "\x12\x34\x56\xff\xff\x00\x00\xff", 8);
    Result<IndexedImage> indexed = Quantize(*image, 4);
    ASSERT_TRUE(indexed.ok());
    EXPECT_EQ(indexed->palette.size(), 3u);
    EXPECT_EQ(WorstError(*image, *indexed), 0);
}

// Mostly white with small coloured shapes and their antialiased edges: more colours than the palette
// holds, most pixels at one end of the cube.
TEST(Palette, MedianCutOfAMostlyWhitePicture) {
    TempDir dir;
    Tool({kConvert, "-size", "41x17", "xc:white", "-fill", "red", "-draw", "rectangle 3,2 20,9", "-fill",
          "blue", "-draw", "circle 30,8 34,12", "-fill", "lime", "-draw", "circle 10,12 12,14",
          dir / "shapes.png"});
    const Image image = ReferencePixels(dir / "shapes.png");
    Result<IndexedImage> indexed = Quantize(image, 16);
    ASSERT_TRUE(indexed.ok());
    EXPECT_EQ(indexed->palette.size(), 16u);
    // ImageMagick's builds antialias the shapes' edges a little differently (48 to 51 seen): the bound
    // holds for each of them.
    EXPECT_LE(WorstError(image, *indexed), 56);
    // The flat colours of the shapes and the background keep close entries.
    for (auto [x, y] : {std::pair{10u, 5u}, {30u, 8u}, {10u, 13u}, {0u, 0u}}) {
        const Rgba s = image.At(x, y), c = indexed->palette[indexed->indices[size_t{y} * image.Width() + x]];
        EXPECT_LE(std::abs(s.r - c.r) + std::abs(s.g - c.g) + std::abs(s.b - c.b), 24) << x << "," << y;
    }
    MakePlasma(dir / "plasma.png", "64x64");
    const Image plasma = ReferencePixels(dir / "plasma.png");
    Result<IndexedImage> many = Quantize(plasma, 256);
    ASSERT_TRUE(many.ok());
    EXPECT_LE(WorstError(plasma, *many), 40);
}

TEST(Palette, TransparencyHasAnEntryOfItsOwn) {
    Result<Image> image = Image::Filled(4, 1, {9, 9, 9, 255});
    image->SetHasAlpha(true);
    image->Row(0)[3 + 4] = 0;
    Result<IndexedImage> indexed = Quantize(*image, 2, true);
    ASSERT_TRUE(indexed.ok());
    ASSERT_EQ(indexed->transparentIndex, 1);
    EXPECT_EQ(indexed->indices, (std::vector<uint8_t>{0, 1, 0, 0}));
}

// Transparent pixels that come only after more colours than the palette holds: the scan for the image's
// own colours stops before it meets them, and they must still get their entry.
TEST(Palette, TransparencyAfterTheColoursOverflowThePalette) {
    for (uint32_t maxColors : {2u, 16u, 256u}) {
        Result<Image> image = Image::Create(300, 2, true);
        ASSERT_TRUE(image.ok());
        for (uint32_t x = 0; x < 300; ++x) {
            std::memcpy(image->Row(0) + 4 * x,
                        std::array<uint8_t, 4>{uint8_t(x), uint8_t(x / 2), 7, 255}.data(), 4);
            std::memcpy(image->Row(1) + 4 * x,
                        std::array<uint8_t, 4>{0, 0, 0, uint8_t(x < 150 ? 0 : 255)}.data(), 4);
        }
        Result<IndexedImage> indexed = Quantize(*image, maxColors, true);
        ASSERT_TRUE(indexed.ok());
        EXPECT_LE(indexed->palette.size(), maxColors);
        ASSERT_GE(indexed->transparentIndex, 0) << maxColors;
        for (uint8_t index : indexed->indices)
            ASSERT_LT(index, indexed->palette.size()) << maxColors;
        EXPECT_EQ(indexed->indices[300], indexed->transparentIndex) << maxColors;
        EXPECT_NE(indexed->indices[450], indexed->transparentIndex) << maxColors;
    }
}

} // namespace
} // namespace vell::images
