// The effects and their description text: each effect's formula on small images made to show it, the blur
// and the sharpening within a PSNR bound of ImageMagick, descriptions read back and unreadable ones refused.
#include "media/images/effects.h"
#include "media/images/image_test_support.h"

namespace vell::images {
namespace {

using namespace vell::images::testing;

// Looks up the effect by its four-character type and starts from its defaults, then sets each pair
// through SetEffectParameter. A refused pair fails the test, naming the key, and leaves that
// parameter at its earlier value.
EffectSettings Settings(std::string_view type, std::vector<std::pair<std::string, std::string>> values = {}) {
    EffectSettings settings = DefaultEffectSettings(*FindEffect(FourCC::FromText(type).value()));
    for (const auto& [key, value] : values)
        EXPECT_TRUE(SetEffectParameter(settings, key, value).ok()) << key;
    return settings;
}

// Renders on a copy through ApplyEffect. On failure it reports the status message and returns an
// empty Image, so the calling test goes on to its remaining expectations.
Image Apply(const EffectSettings& settings, const Image& a, const Image* b = nullptr) {
    Result<Image> out = ApplyEffect(settings, a, b);
    EXPECT_TRUE(out.ok()) << out.status().message();
    return out.ok() ? std::move(*out) : Image();
}

// Left half black, right half white.
Image Step(uint32_t width, uint32_t height) {
    // Opaque black, then all four bytes of columns width / 2 onward are set to 255. For Step(10,
    // 5), columns 0 to 4 are black and 5 to 9 are white.
    Result<Image> image = Image::Filled(width, height, {0, 0, 0, 255});
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = width / 2; x < width; ++x)
            std::memset(image->Row(y) + 4 * size_t{x}, 255, 4);
    Image out = std::move(*image);
    return out;
}

Image Filled(uint32_t w, uint32_t h, Rgba c) {
    return Image::Filled(w, h, c).value();
}

// The last parameter is set to its maximum, so that at least one written value differs from its
// default and must really be read back. The text must use carriage returns only and end with one.
TEST(EffectDescription, EveryEffectReadsBackWhatItWrote) {
    for (const EffectDefinition& effect : Effects()) {
        EffectSettings settings = DefaultEffectSettings(effect);
        settings.values.back() = effect.parameters.back().maximum;
        const std::string text = EffectDescriptionText(settings);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(text.back(), '\r');
        Result<EffectSettings> back = ParseEffectDescription(text);
        ASSERT_TRUE(back.ok()) << text;
        EXPECT_EQ(back->effect, &effect);
        EXPECT_EQ(back->values, settings.values);
    }
    // Parameters are written in their definition order: the set sigma, then amount at its default
    // of 1.
    EXPECT_EQ(EffectDescriptionText(Settings("shrp", {{"sigma", "1.5"}})),
              "version=1\rwhat=shrp\rsigma=1.5\ramount=1\r");
    // Line feeds read as well; missing parameters take their defaults.
    Result<EffectSettings> lf = ParseEffectDescription("version=1\nwhat=blur\n");
    ASSERT_TRUE(lf.ok());
    EXPECT_EQ(lf->values, std::vector<double>{2});
}

// Refused, in turn: no version entry, another version, an unknown type, a key blur lacks, sigma
// below its minimum of 0.1, a non-number, a repeated key, nan, a three-letter type, an empty key
// and text without entries.
TEST(EffectDescription, UnreadableTextsAreRefused) {
    for (const char* text : {"", "what=blur\r", "version=2\rwhat=blur\r", "version=1\rwhat=xxxx\r",
                             "version=1\rwhat=blur\rradius=3\r", "version=1\rwhat=blur\rsigma=0\r",
                             "version=1\rwhat=blur\rsigma=abc\r", "version=1\rwhat=blur\rsigma=1\rsigma=2\r",
                             "version=1\rwhat=blur\rsigma=nan\r", "version=1\rwhat=blu\r", "=1\r", "garbage"})
        EXPECT_EQ(ParseEffectDescription(text).code(), err::kParamError) << text;
    EXPECT_EQ(ParseEffectDescription(std::string(70000, ' ')).code(), err::kParamError);
}

// ImageMagick's "-virtual-pixel edge" repeats border pixels, as the kernel does at the edges.
// "-unsharp 0x1+1+0" is the sharpen defaults of sigma 1 and amount 1. The PSNR bounds are in
// decibels.
TEST(Effects, BlurAndSharpenAreCloseToImageMagick) {
    TempDir dir;
    MakePlasma(dir / "source.png", "90x70");
    const Image source = ReferencePixels(dir / "source.png");
    Tool({kConvert, dir / "source.png", "-virtual-pixel", "edge", "-gaussian-blur", "0x3", dir / "blur.png"});
    EXPECT_GE(Psnr(Apply(Settings("blur", {{"sigma", "3"}}), source), ReferencePixels(dir / "blur.png")), 38);
    Tool({kConvert, dir / "source.png", "-virtual-pixel", "edge", "-unsharp", "0x1+1+0", dir / "sharp.png"});
    EXPECT_GE(Psnr(Apply(Settings("shrp"), source), ReferencePixels(dir / "sharp.png")), 30);
}

// At x = 10, the first transparent column, green is weighted by alpha 0 and adds nothing, so g
// stays 0. Dividing by the blurred alpha brings red back near 255, while alpha itself is a partial
// mix of 255 and 0.
TEST(Effects, BlurKeepsTransparentColoursOut) {
    // Opaque red beside fully transparent green: the blurred edge stays red.
    Image image = Filled(20, 4, {255, 0, 0, 255});
    image.SetHasAlpha(true);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 10; x < 20; ++x)
            std::memcpy(image.Row(y) + 4 * x, "\x00\xff\x00\x00", 4);
    const Image out = Apply(Settings("blur", {{"sigma", "2"}}), image);
    EXPECT_EQ(out.At(10, 2).g, 0);
    EXPECT_GT(out.At(10, 2).r, 250);
    EXPECT_GT(out.At(10, 2).a, 40);
    EXPECT_LT(out.At(10, 2).a, 160);
}

// At x = 1 and x = 8 every neighbour has the same value, so the gradient is 0. For emboss at x =
// 7, the three added and three subtracted luminances are all white and cancel, leaving 128. At x =
// 4, here[5] and below[5] are white while the subtracted ones are black, giving relief 510.
TEST(Effects, EdgesAndEmboss) {
    const Image step = Step(10, 5);
    const Image edges = Apply(Settings("edge"), step);
    EXPECT_EQ(edges.At(1, 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(edges.At(4, 2), (Rgba{255, 255, 255, 255})); // |Gx| = 4 · 255
    EXPECT_EQ(edges.At(8, 2), (Rgba{0, 0, 0, 255}));
    const Image relief = Apply(Settings("embs", {{"amount", "0.1"}}), step);
    EXPECT_EQ(relief.At(1, 2).r, 128);
    EXPECT_EQ(relief.At(4, 2).r, 179); // 128 + 0.1 · 2 · 255
    EXPECT_EQ(relief.At(5, 2).r, 179);
    EXPECT_EQ(relief.At(7, 2).r, 128);
}

// Brightness 10 adds 25.5, so 100 becomes 125.5, rounded to 126. Contrast 100 doubles the distance
// from 127.5: 100 becomes 72.5, rounded to 73; 150 becomes 172.5, rounded to 173; 200 becomes
// 272.5, clamped to 255. Alpha 77 passes through MapColours untouched. With amount 1, tint outputs
// Y · colour / 255, so white gives the default colour and black gives 0.
TEST(Effects, BrightnessContrastAndTint) {
    const Image grey = Filled(2, 2, {100, 150, 200, 77});
    EXPECT_EQ(Apply(Settings("brco"), grey).At(0, 0), (Rgba{100, 150, 200, 77}));
    EXPECT_EQ(Apply(Settings("brco", {{"brightness", "10"}}), grey).At(1, 1), (Rgba{126, 176, 226, 77}));
    EXPECT_EQ(Apply(Settings("brco", {{"contrast", "100"}}), grey).At(1, 1), (Rgba{73, 173, 255, 77}));
    const Image white = Filled(1, 1, kWhite);
    EXPECT_EQ(Apply(Settings("tint"), white).At(0, 0), (Rgba{112, 66, 20, 255}));
    EXPECT_EQ(Apply(Settings("tint", {{"amount", "0"}}), grey).At(0, 0), (Rgba{100, 150, 200, 77}));
    EXPECT_EQ(Apply(Settings("tint"), Filled(1, 1, {0, 0, 0, 255})).At(0, 0), (Rgba{0, 0, 0, 255}));
}

// With amount 0.5, red toward blue gives 127.5 per changed channel, rounded to 128. Blue is only 3
// wide, so x = 5 mixes with white instead.
TEST(Effects, BlendAndChromaKeyOfTwoImages) {
    const Image red = Filled(6, 4, {255, 0, 0, 255}), blue = Filled(3, 4, {0, 0, 255, 255});
    const Image mixed = Apply(Settings("blnd"), red, &blue);
    EXPECT_EQ(mixed.At(1, 1), (Rgba{128, 0, 128, 255}));
    // Beyond the second image, and without one, it is white.
    EXPECT_EQ(mixed.At(5, 1), (Rgba{255, 128, 128, 255}));
    EXPECT_EQ(Apply(Settings("blnd", {{"amount", "1"}}), red).At(0, 0), kWhite);

    // The key is the default green, tolerance 100. Red lies about 360 away, beyond the tolerance,
    // so it is kept.
    Image keyed = Filled(6, 4, {0, 255, 0, 255});
    std::memcpy(keyed.Row(1) + 4, "\xff\x00\x00\xff", 4); // red: kept
    std::memcpy(keyed.Row(2) + 4, "\x00\xc8\x00\xff", 4); // 55 from the key: within the tolerance
    std::memcpy(keyed.Row(3) + 4, "\x00\x64\x00\xff", 4); // 155 from the key
    const Image background = Filled(6, 4, {0, 0, 255, 255});
    const Image out = Apply(Settings("ckey"), keyed, &background);
    EXPECT_EQ(out.At(0, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(out.At(1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(out.At(1, 2), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(out.At(1, 3), (Rgba{0, 100, 0, 255}));
    // With softness 110, the pixel 155 away is half way back.
    const Image soft = Apply(Settings("ckey", {{"softness", "110"}}), keyed, &background);
    // Weight = 1 − (155 − 100) / 110 = 0.5, so green goes from 100 to 50 and blue from 0 to 127.5,
    // rounded to 128.
    EXPECT_EQ(soft.At(1, 3), (Rgba{0, 50, 128, 255}));
}

// The effects drawn a few rows at a time match the whole image's pixel for pixel: the rows each band reaches
// above and below it are read, bands start and end at odd rows, and the second image may end before the
// first or be narrower.
TEST(Effects, BandsOfRowsMatchTheWholeImage) {
    // Byte 7 is pixel 1's alpha. Band sizes: 200 exceeds a's 97 rows, giving one band. For blur
    // with sigma 4 (reach 12), 1 is raised to min(4 · 12, 97) = 48. b has 60 rows and is 41 wide,
    // against a's 53.
    TempDir dir;
    MakePlasma(dir / "a.png", "53x97");
    MakePlasma(dir / "b.png", "41x60", {"-flip"});
    Image a = ReferencePixels(dir / "a.png");
    for (uint32_t y = 0; y < a.Height(); y += 3)
        a.Row(y)[7] = 90; // some alpha, so that the blur weighs colours by it
    a.SetHasAlpha(true);
    const Image b = ReferencePixels(dir / "b.png");
    struct Case {
        EffectSettings settings;
        bool two;
    };
    const Case cases[] = {
        {Settings("blur", {{"sigma", "4"}}), false},
        {Settings("shrp", {{"sigma", "0.7"}, {"amount", "3"}}), false},
        {Settings("embs"), false},
        {Settings("edge"), false},
        {Settings("brco", {{"contrast", "40"}}), false},
        {Settings("tint"), false},
        {Settings("blnd", {{"amount", "0.3"}}), true},
        {Settings("ckey", {{"tolerance", "200"}, {"softness", "50"}}), true},
    };
    for (const Case& c : cases) {
        const Image whole = Apply(c.settings, a, c.two ? &b : nullptr);
        for (uint32_t bandRows : {1u, 7u, 40u, 200u}) {
            auto rows =
                EffectRows(c.settings, RowsOfBorrowed(a), c.two ? RowsOfBorrowed(b) : nullptr, bandRows);
            // EffectBands reports alpha when a or b has it, as ApplyEffectInPlace sets it.
            EXPECT_EQ(rows->HasAlpha(), whole.HasAlpha());
            Result<Image> banded = ReadImage(*rows);
            ASSERT_TRUE(banded.ok()) << banded.status().message();
            EXPECT_EQ(MaxDifference(*banded, whole), 0)
                << c.settings.effect->name << " in bands of " << bandRows;
        }
    }
}

// 101 is above sigma's maximum of 100, and blur has no amount. Both refusals leave sigma at its
// default of 2.
TEST(Effects, ParametersOutsideTheirRangesAreRefused) {
    EffectSettings settings = Settings("blur");
    EXPECT_EQ(SetEffectParameter(settings, "sigma", "101").code(), err::kParamError);
    EXPECT_EQ(SetEffectParameter(settings, "amount", "1").code(), err::kParamError);
    EXPECT_EQ(settings.values, std::vector<double>{2});
}

} // namespace
} // namespace vell::images
