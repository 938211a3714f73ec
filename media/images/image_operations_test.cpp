// Vell_TApply's and Vell_EffectApply's work from opened images to the plug-in's own image stream, checked
// by decoding the stream and by ImageMagick.
#include "media/images/image_operations.h"
#include "media/images/image_sources.h"
#include "media/images/image_test_support.h"

#include <numbers>

namespace vell::images {
namespace {

using namespace vell::images::testing;

// The pixels of a "KVIM" stream, as the importer reads a container's stream.
Image DecodeNative(const ImageStreams& streams) {
    EXPECT_EQ(streams.type, kNativeImageType);
    Result<TypedImageData> input = PrepareContainerImage(streams.type, streams.data);
    Result<ImageImporter> importer = ImageImporter::Open(std::move(input->data), input->type);
    return importer->Decode().value();
}

class Operations : public ::testing::Test {
protected:
    void SetUp() override {
        MakePlasma(dir_ / "source.png", "80x60");
        source_ = ReferencePixels(dir_ / "source.png");
    }
    ImageImporter Importer() { return ImageImporter::Open(ReadBytes(dir_ / "source.png")).value(); }

    TempDir dir_;
    Image source_;
};

TEST_F(Operations, NoTransformReencodesTheImage) {
    TransformState state;
    Result<ImageStreams> out = TransformImage(Importer(), state, {512, true});
    ASSERT_TRUE(out.ok()) << out.status().message();
    EXPECT_EQ(MaxDifference(DecodeNative(*out), source_), 0);
    EXPECT_EQ(out->width, 80u);
    EXPECT_TRUE(out->preview.has_value());
    out = TransformImage(Importer(), state, {-1, true});
    ASSERT_TRUE(out.ok());
    EXPECT_FALSE(out->preview.has_value());
}

TEST_F(Operations, TransformsChangeTheStateAsTheyGo) {
    TransformState state;
    state.resize = TransformState::Size{40, 0};
    Result<ImageStreams> half = TransformImage(Importer(), state, {});
    ASSERT_TRUE(half.ok());
    EXPECT_EQ(half->width, 40u);
    EXPECT_EQ(half->height, 30u);
    Tool({kConvert, dir_ / "source.png", "-resize", "50%", dir_ / "half.png"});
    EXPECT_GE(Psnr(DecodeNative(*half), ReferencePixels(dir_ / "half.png")), 30);
    // The resize stays folded into the matrix: a second call halves again.
    Result<ImageStreams> quarter = TransformImage(Importer(), state, {});
    ASSERT_TRUE(quarter.ok());
    EXPECT_EQ(quarter->width, 20u);
    // A resize to nothing is refused and changes nothing.
    state.resize = TransformState::Size{0, 0};
    const FixedMatrix before = state.matrix;
    EXPECT_EQ(TransformImage(Importer(), state, {}).code(), err::kParamError);
    EXPECT_EQ(state.matrix, before);
}

// A quarter turn and the three quarters back give the stream of the image not turned, byte for byte.
TEST_F(Operations, QuarterTurnsThereAndBackGiveTheSameStream) {
    auto turned = [](const ImageImporter& image, double degrees) {
        const double r = degrees / 180 * std::numbers::pi;
        TransformState state;
        state.matrix =
            ToFixed(Matrix{{{std::cos(r), std::sin(r), 0}, {-std::sin(r), std::cos(r), 0}, {0, 0, 1}}});
        Result<ImageStreams> out = TransformImage(image, state, {512, true});
        EXPECT_TRUE(out.ok()) << out.status().message();
        return std::move(*out);
    };
    auto reopened = [](const ImageStreams& streams) {
        Result<TypedImageData> input = PrepareContainerImage(streams.type, streams.data);
        return ImageImporter::Open(std::move(input->data), input->type).value();
    };
    TransformState none;
    const ImageStreams upright = TransformImage(Importer(), none, {512, true}).value();
    const ImageStreams quarter = turned(Importer(), 90);
    EXPECT_EQ(quarter.width, 60u);
    EXPECT_EQ(quarter.height, 80u);
    const ImageStreams back = turned(reopened(quarter), 270);
    EXPECT_EQ(back.data, upright.data);
    // Three quarter turns one after the other are the turn by 270 degrees.
    const ImageStreams thrice = turned(reopened(turned(reopened(quarter), 90)), 90);
    EXPECT_EQ(thrice.data, turned(reopened(upright), 270).data);
}

TEST_F(Operations, EffectsOnOneAndTwoImages) {
    Result<ImageStreams> blurred =
        ApplyEffectToImages("version=1\rwhat=blur\rsigma=2\r", Importer(), nullptr, {});
    ASSERT_TRUE(blurred.ok()) << blurred.status().message();
    Tool({kConvert, dir_ / "source.png", "-virtual-pixel", "edge", "-gaussian-blur", "0x2",
          dir_ / "blur.png"});
    EXPECT_GE(Psnr(DecodeNative(*blurred), ReferencePixels(dir_ / "blur.png")), 38);
    Tool({kConvert, "-size", "30x20", "xc:blue", dir_ / "blue.png"});
    const ImageImporter second = ImageImporter::Open(ReadBytes(dir_ / "blue.png")).value();
    Result<ImageStreams> blended =
        ApplyEffectToImages("version=1\rwhat=blnd\ramount=1\r", Importer(), &second, {});
    ASSERT_TRUE(blended.ok());
    const Image out = DecodeNative(*blended);
    EXPECT_EQ(out.Width(), 80u);
    EXPECT_EQ(out.At(10, 10), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(out.At(50, 50), kWhite);
}

// A large image that compresses well, as a 250 KB PNG of 16000 x 16000 does: each effect holds the
// decoded image (4 bytes a pixel) and a band of rows, not a second image or wider samples of the whole
// (the blur took 16 bytes a pixel). Measured on 3000 x 3000 pixels (36 MB decoded).
TEST(OperationMemory, EffectsHoldTheDecodedImageAndABand) {
    TempDir dir;
    Tool({kConvert, "-size", "3000x3000", "gradient:red-blue", "-fill", "white", "-draw",
          "circle 1500,1500 1500,400", dir / "large.png"});
    const Bytes data = ReadBytes(dir / "large.png");
    constexpr int64_t kDecoded = int64_t{3000} * 3000 * 4;
    for (const char* description : {"version=1\rwhat=blur\rsigma=20\r", "version=1\rwhat=shrp\r",
                                    "version=1\rwhat=edge\r", "version=1\rwhat=tint\r"}) {
        const MemoryGrowth growth = MemoryGrowthOf([&] {
            const ImageImporter image = ImageImporter::Open(data).value();
            Result<ImageStreams> out = ApplyEffectToImages(description, image, nullptr, {});
            if (!out.ok() || out->width != 3000)
                std::_Exit(1);
        });
        ASSERT_GT(growth.resident, 0) << description;
        if (kMemoryPeaksAreMeasurable) {
            EXPECT_LT(growth.resident, kDecoded * 3 / 2) << description;
        }
    }
}

// A quarter turn of an image that hardly compresses: its picture (three quarters of the turned image) is
// written from rows whose memory goes back as they are read, so the turned image and its picture are not
// held whole at once. Measured on 3000 x 2000 pixels of noise (24 MB decoded), without a preview.
TEST(OperationMemory, AQuarterTurnHoldsTheTurnedImageOrItsPicture) {
    TempDir dir;
    Tool(
        {kConvert, "-size", "3000x2000", "xc:gray", "+noise", "Random", "-quality", "95", dir / "noise.jpg"});
    const ImageImporter image = ImageImporter::Open(ReadBytes(dir / "noise.jpg")).value();
    constexpr int64_t kDecoded = int64_t{3000} * 2000 * 4;
    const MemoryGrowth growth = MemoryGrowthOf([&] {
        TransformState state;
        state.matrix = FixedMatrix{{{0, 0x10000, 0}, {-0x10000, 0, 0}, {0, 0, 0x40000000}}};
        Result<ImageStreams> out = TransformImage(image, state, {-1, false});
        if (!out.ok() || out->width != 2000 || int64_t(out->DataSize()) < kDecoded / 2)
            std::_Exit(1);
    });
    ASSERT_GT(growth.resident, 0);
    if (kMemoryPeaksAreMeasurable) {
        EXPECT_LT(growth.resident, kDecoded * 3 / 2);
    }
}

TEST_F(Operations, AnUnreadableDescriptionGivesNoImage) {
    Result<ImageStreams> out = ApplyEffectToImages("what=blur", Importer(), nullptr, {});
    EXPECT_EQ(out.code(), err::kParamError);
}

} // namespace
} // namespace vell::images
