// The transform plan (crop, quad, resize folded into the stored matrix) and the rendering: exact where
// pixels land on pixels (identity, quarter turns, mirrors), within a PSNR bound of ImageMagick where they
// are resampled (scaling, rotation, perspective).
#include "media/images/image_test_support.h"
#include "media/images/image_transform.h"

#include <numbers>

namespace vell::images {
namespace {

using namespace vell::images::testing;

// Builds a fixed-point matrix for row vectors: (x, y, 1) times it gives x' = a·x + c·y + tx and y'
// = b·x + d·y + ty. The third column stays 0, 0, 1, so the matrix is affine.
FixedMatrix Fixed(double a, double b, double c, double d, double tx = 0, double ty = 0) {
    return ToFixed(Matrix{{{a, b, 0}, {c, d, 0}, {tx, ty, 1}}});
}

// Degrees to radians, then cos, sin, −sin, cos. So 90 maps (x, y) to (−y, x), and 270 is Fixed(0,
// −1, 1, 0) up to rounding.
FixedMatrix Rotation(double degrees) {
    const double r = degrees / 180 * std::numbers::pi;
    return Fixed(std::cos(r), std::sin(r), -std::sin(r), std::cos(r));
}

// The default source rectangle is the whole image, given as top, left, bottom, right. On failure
// the test is marked failed and an empty image comes back, so the checks that follow fail instead
// of crashing.
Image Render(const Image& source, const FixedMatrix& matrix, std::optional<PixelRect> crop = {}) {
    auto rows = RowsOfBorrowed(source);
    TransformPlan plan{crop.value_or(PixelRect{0, 0, int32_t(source.Height()), int32_t(source.Width())}),
                       matrix};
    Result<Image> out = RenderTransformed(*rows, plan);
    EXPECT_TRUE(out.ok()) << out.status().message();
    return out.ok() ? std::move(*out) : Image();
}

// The common part of two images of nearly one size, centred, compared by PSNR.
double CentralPsnr(const Image& a, const Image& b, uint32_t margin) {
    // The subtraction is unsigned, so twice the margin must stay below both smaller sides.
    const uint32_t w = std::min(a.Width(), b.Width()) - 2 * margin,
                   h = std::min(a.Height(), b.Height()) - 2 * margin;
    auto crop = [&](const Image& image) {
        Result<Image> part = Image::Create(w, h);
        // Each image is cut from its own centre, so images a pixel or two apart in size still line
        // up. For example, widths 152 and 150 with margin 20 give w = 110, with x0 = 21 and 20.
        const uint32_t x0 = (image.Width() - w) / 2, y0 = (image.Height() - h) / 2;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(part->Row(y), image.Row(y0 + y) + 4 * size_t{x0}, part->RowBytes());
        return std::move(*part);
    };
    return Psnr(crop(a), crop(b));
}

// Each test gets a fresh temporary directory and a 120 × 96 plasma source. The source is read back
// through ReferencePixels, so the renderer and ImageMagick start from the same pixels.
class Transforms : public ::testing::Test {
protected:
    void SetUp() override {
        MakePlasma(dir_ / "source.png", "120x96");
        source_ = ReferencePixels(dir_ / "source.png");
    }
    // Runs convert on the source with the given operations. The white background fills the corners
    // that rotation uncovers, and +repage drops the page offset so that only the pixels are
    // compared.
    Image Reference(const std::vector<std::string>& operation) {
        std::vector<std::string> args{kConvert, dir_ / "source.png", "-background", "white"};
        args.insert(args.end(), operation.begin(), operation.end());
        args.push_back("+repage");
        args.push_back(dir_ / "reference.png");
        Tool(args);
        return ReferencePixels(dir_ / "reference.png");
    }

    TempDir dir_;
    Image source_;
};

TEST_F(Transforms, PixelsThatLandOnPixelsAreExact) {
    // The identity must copy every pixel bit for bit.
    EXPECT_EQ(MaxDifference(Render(source_, IdentityFixedMatrix()), source_), 0);
    // Top 10, left 20, bottom 50, right 100: 80 wide and 40 high at (20, 10), the same rectangle
    // as the geometry 80x40+20+10.
    const PixelRect crop{10, 20, 50, 100};
    const std::vector<std::string> cropped{"-crop", "80x40+20+10", "+repage"};
    // Appends b to a copy of a.
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        FixedMatrix matrix;
        std::optional<PixelRect> crop;
        std::vector<std::string> reference;
    };
    // The translations (7, −3) and (−5, 12) still match the repaged crops, so the output is laid
    // out from its own bounds and a move alone changes no pixel.
    const Case cases[] = {
        {"rotate 90", Rotation(90), {}, {"-rotate", "90"}},
        {"rotate 180", Rotation(180), {}, {"-rotate", "180"}},
        {"rotate 270", Rotation(270), {}, {"-rotate", "270"}},
        {"rotate -90", Rotation(-90), {}, {"-rotate", "270"}},
        {"flop", Fixed(-1, 0, 0, 1), {}, {"-flop"}},
        {"flip", Fixed(1, 0, 0, -1), {}, {"-flip"}},
        {"transpose", Fixed(0, 1, 1, 0), {}, {"-transpose"}},
        {"transverse", Fixed(0, -1, -1, 0), {}, {"-transverse"}},
        // A crop alone, moved anywhere, and crops turned and mirrored.
        {"crop moved", Fixed(1, 0, 0, 1, 7, -3), crop, cropped},
        {"crop rotated 90", Rotation(90), crop, then(cropped, {"-rotate", "90"})},
        {"crop rotated 270, moved", Fixed(0, -1, 1, 0, -5, 12), crop, then(cropped, {"-rotate", "270"})},
        {"crop transposed", Fixed(0, 1, 1, 0), crop, then(cropped, {"-transpose"})},
        {"crop flipped", Fixed(1, 0, 0, -1), crop, then(cropped, {"-flip"})},
    };
    // The difference must be zero because every output pixel lands exactly on one source pixel.
    for (const Case& c : cases)
        EXPECT_EQ(MaxDifference(Render(source_, c.matrix, c.crop), Reference(c.reference)), 0) << c.name;
}

// More rows than one band of the quarter turn, and a crop that starts and ends inside bands.
TEST_F(Transforms, QuarterTurnsOfTallImagesAreExact) {
    // 301 rows is more than one band of the quarter turn.
    MakePlasma(dir_ / "tall.png", "37x301");
    const Image tall = ReferencePixels(dir_ / "tall.png");
    // Unlike Reference, this uses no background and no +repage, since quarter turns and mirrors
    // uncover nothing.
    auto reference = [&](const std::vector<std::string>& operation) {
        std::vector<std::string> args{kConvert, dir_ / "tall.png"};
        args.insert(args.end(), operation.begin(), operation.end());
        args.push_back(dir_ / "reference.png");
        Tool(args);
        return ReferencePixels(dir_ / "reference.png");
    };
    EXPECT_EQ(MaxDifference(Render(tall, Rotation(90)), reference({"-rotate", "90"})), 0);
    EXPECT_EQ(MaxDifference(Render(tall, Fixed(0, -1, -1, 0)), reference({"-transverse"})), 0);
    // Top 70, left 3, bottom 250, right 30: 27 wide and 180 high at (3, 70), so the crop starts
    // and ends inside bands.
    EXPECT_EQ(MaxDifference(Render(tall, Rotation(270), PixelRect{70, 3, 250, 30}),
                            reference({"-crop", "27x180+3+70", "+repage", "-rotate", "270"})),
              0);
}

TEST_F(Transforms, ScalingIsCloseToImageMagick) {
    // 120 × 96 at a quarter is 30 × 24.
    const Image quarter = Render(source_, Fixed(0.25, 0, 0, 0.25));
    ASSERT_EQ(quarter.Width(), 30u);
    EXPECT_GE(Psnr(quarter, Reference({"-resize", "25%"})), 30);
    // 2.5 and 1.5 make 300 × 144; the "!" makes ImageMagick take both sides as given and ignore
    // the aspect ratio.
    const Image larger = Render(source_, Fixed(2.5, 0, 0, 1.5));
    ASSERT_EQ(larger.Width(), 300u);
    ASSERT_EQ(larger.Height(), 144u);
    EXPECT_GE(Psnr(larger, Reference({"-resize", "300x144!"})), 30);
}

TEST_F(Transforms, RotationIsCloseToImageMagick) {
    for (int degrees : {30, -50}) {
        const Image turned = Render(source_, Rotation(degrees));
        const Image reference = Reference({"-rotate", std::to_string(degrees)});
        // The rotated bounding box may differ by up to 2 pixels from ImageMagick's, so the pixels
        // are compared by CentralPsnr with a 20-pixel margin that skips the edges.
        EXPECT_NEAR(turned.Width(), reference.Width(), 2) << degrees;
        EXPECT_NEAR(turned.Height(), reference.Height(), 2) << degrees;
        EXPECT_GE(CentralPsnr(turned, reference, 20), 25) << degrees;
    }
    // Turned and shrunk: the shrinking is filtered.
    const Image small =
        Render(source_, ToFixed(Concat(ToDouble(Rotation(30)), ToDouble(Fixed(0.3, 0, 0, 0.3)))));
    EXPECT_GE(CentralPsnr(small, Reference({"-rotate", "30", "-resize", "30%"}), 5), 20);
}

TEST_F(Transforms, PerspectiveIsCloseToImageMagick) {
    TransformState state;
    // The expected output of 110 × 96 is the bounding box of these corners. The convert arguments
    // pair each source corner with a quad corner: (0,0) to (10,0), (120,0) to (110,20), (120,96)
    // to (100,80), and (0,96) to (0,96).
    state.quad = TransformState::Quad{{{{10, 0}, {110, 20}, {100, 80}, {0, 96}}}, 100};
    Result<TransformPlan> plan = PlanTransform(state, 120, 96);
    ASSERT_TRUE(plan.ok());
    auto rows = RowsOfBorrowed(source_);
    Result<Image> warped = RenderTransformed(*rows, *plan);
    ASSERT_TRUE(warped.ok());
    EXPECT_EQ(warped->Width(), 110u);
    EXPECT_EQ(warped->Height(), 96u);
    // The virtual-pixel background keeps the area outside the quad white, as the renderer's is.
    const Image reference = Reference({"-virtual-pixel", "background", "+distort", "Perspective",
                                       "0,0 10,0 120,0 110,20 120,96 100,80 0,96 0,96"});
    EXPECT_GE(CentralPsnr(*warped, reference, 15), 25);
}

TEST_F(Transforms, RefusedMatricesAndSizes) {
    auto rows = RowsOfBorrowed(source_);
    const PixelRect all{0, 0, 96, 120};
    // An all-zero matrix has no inverse and is refused as a parameter error.
    EXPECT_EQ(RenderTransformed(*rows, {all, Fixed(0, 0, 0, 0)}).code(), err::kParamError);
    // Each call gets fresh rows, since the previous call has read them.
    rows = RowsOfBorrowed(source_);
    // A factor of 1000 would need a 120000 × 96000 image, which is refused as kMemoryFull.
    EXPECT_EQ(RenderTransformed(*rows, {all, Fixed(1000, 0, 0, 1000)}).code(), err::kMemoryFull);
    rows = RowsOfBorrowed(source_);
    // Bottom 97 lies past the source's 96 rows.
    EXPECT_EQ(RenderTransformed(*rows, {PixelRect{0, 0, 97, 120}, IdentityFixedMatrix()}).code(),
              err::kParamError);
    // A projective matrix that takes a corner across infinity.
    rows = RowsOfBorrowed(source_);
    FixedMatrix horizon = IdentityFixedMatrix();
    // m[0][2] is the x coefficient of w. With w falling to zero at x = 64, inside the 120-pixel
    // width, the right-hand corners get a w below zero.
    horizon.m[0][2] = -0x01000000; // w = 1 - x / 64
    EXPECT_EQ(RenderTransformed(*rows, {all, horizon}).code(), err::kParamError);
}

// Crops, whole-pixel moves and mirrors left to right stream their rows and match the whole rendering;
// the plans that need a whole image do not stream, and the memory they hold is counted.
TEST_F(Transforms, RowsThatCopyAsTheyComeStream) {
    // Top, left, bottom, right covering the whole source.
    const PixelRect all{0, 0, int32_t(source_.Height()), int32_t(source_.Width())};
    const PixelRect crop{10, 20, 50, 100};
    struct Case {
        const char* name;
        FixedMatrix matrix;
        PixelRect region;
        bool streams;
    };
    // Crops, moves and left-to-right mirrors can stream. A top-to-bottom flip needs the last row
    // first, and turns and scales need the whole source, so those cannot.
    const Case cases[] = {
        {"identity", IdentityFixedMatrix(), all, true}, {"crop moved", Fixed(1, 0, 0, 1, 7, -3), crop, true},
        {"flop", Fixed(-1, 0, 0, 1), all, true},        {"crop flopped", Fixed(-1, 0, 0, 1), crop, true},
        {"flip", Fixed(1, 0, 0, -1), all, false},       {"rotate 90", Rotation(90), crop, false},
        {"scale", Fixed(2, 0, 0, 2), all, false},       {"rotate 30", Rotation(30), all, false},
    };
    for (const Case& c : cases) {
        const TransformPlan plan{c.region, c.matrix};
        // A null result means the plan cannot stream.
        std::unique_ptr<RowSource> rows = StreamedTransform(RowsOfBorrowed(source_), plan);
        ASSERT_EQ(rows != nullptr, c.streams) << c.name;
        if (rows) {
            Result<Image> streamed = ReadImage(*rows);
            ASSERT_TRUE(streamed.ok()) << c.name;
            // Streaming must give exactly the pixels of the whole rendering.
            EXPECT_EQ(MaxDifference(*streamed, Render(source_, c.matrix, c.region)), 0) << c.name;
        }
    }
    const uint64_t image = ImageBytes(source_.Width(), source_.Height());
    // A quarter turn holds exactly one image's bytes.
    EXPECT_EQ(HeldBytesOfTransform({all, Rotation(90)}, source_.Width(), source_.Height()).value(), image);
    // A warp holds its source beside its result.
    EXPECT_GT(HeldBytesOfTransform({all, Rotation(30)}, source_.Width(), source_.Height()).value(),
              2 * image);
    // A zero first row makes the matrix singular, so no size can be given.
    EXPECT_EQ(HeldBytesOfTransform({all, Fixed(0, 0, 0, 1)}, source_.Width(), source_.Height()).code(),
              err::kParamError);
}

TEST(TransformPlan, ResizeFactorsFollowTheGivenSides) {
    struct Case {
        int32_t width, height;
        // 16.16 fixed point: 0x8000 is 0.5, 0x20000 is 2, and 0x4000 is 0.25.
        int32_t expectX, expectY; // 16.16
    };
    // For 400 × 300, one side given scales both sides by that side's factor (200 wide or 150 high
    // both give 0.5). Both sides given scale each on its own: 800 × 75 gives 2 and 0.25.
    for (const Case& c : {Case{200, 0, 0x8000, 0x8000}, Case{0, 150, 0x8000, 0x8000},
                          Case{200, 150, 0x8000, 0x8000}, Case{800, 75, 0x20000, 0x4000}}) {
        TransformState state;
        state.resize = TransformState::Size{c.width, c.height};
        Result<TransformPlan> plan = PlanTransform(state, 400, 300);
        ASSERT_TRUE(plan.ok());
        EXPECT_EQ(plan->matrix.m[0][0], c.expectX) << c.width << "x" << c.height;
        EXPECT_EQ(plan->matrix.m[1][1], c.expectY) << c.width << "x" << c.height;
        // Planning writes the matrix back into the state.
        EXPECT_EQ(state.matrix, plan->matrix);
    }
}

TEST(TransformPlan, TheResizeFoldsIntoTheStoredMatrixEachTime) {
    TransformState state;
    state.resize = TransformState::Size{200, 0};
    ASSERT_TRUE(PlanTransform(state, 400, 300).ok());
    Result<TransformPlan> second = PlanTransform(state, 400, 300);
    ASSERT_TRUE(second.ok());
    // The resize stays in the state and multiplies into the stored 0.5 again: 0.5 × 0.5 = 0.25.
    EXPECT_EQ(second->matrix.m[0][0], 0x4000);
}

TEST(TransformPlan, ResizeToNothingIsRefusedAndChangesNothing) {
    TransformState state;
    state.matrix = Rotation(90);
    state.resize = TransformState::Size{0, 0};
    state.quad = TransformState::Quad{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, 100};
    const TransformState before = state;
    // A refused plan leaves the state as it was, with the same matrix and the quad still present.
    EXPECT_EQ(PlanTransform(state, 400, 300).code(), err::kParamError);
    EXPECT_EQ(state.matrix, before.matrix);
    EXPECT_TRUE(state.quad.has_value());
}

TEST(TransformPlan, TheQuadIsAppliedOnceAndADegenerateQuadIsRefused) {
    TransformState state;
    state.quad = TransformState::Quad{{{{0, 0}, {50, 0}, {50, 25}, {0, 25}}}, 200};
    Result<TransformPlan> first = PlanTransform(state, 400, 300);
    ASSERT_TRUE(first.ok());
    // The quad is taken out of the state once it has been folded in, so the second plan repeats
    // the first.
    EXPECT_FALSE(state.quad.has_value());
    // 400 x 300 onto 100 x 50.
    EXPECT_EQ(first->matrix.m[0][0], 0x4000);
    EXPECT_NEAR(first->matrix.m[1][1], 0x2AAA, 1);
    Result<TransformPlan> second = PlanTransform(state, 400, 300);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->matrix, first->matrix);

    TransformState flat;
    // Three corners on one line make the quad degenerate.
    flat.quad = TransformState::Quad{{{{0, 0}, {50, 0}, {100, 0}, {0, 25}}}, 100};
    EXPECT_EQ(PlanTransform(flat, 400, 300).code(), err::kParamError);
    EXPECT_TRUE(flat.quad.has_value());
    flat.quad->corners = {{{0, 0}, {50, 0}, {50, 25}, {0, 25}}};
    // A source scale of zero is refused too.
    flat.quad->sourceScale = 0;
    EXPECT_EQ(PlanTransform(flat, 400, 300).code(), err::kParamError);
}

TEST(TransformPlan, TheCropIsTheSourceRectangle) {
    TransformState state;
    // Top 20, left 10, bottom 220, right 110: 100 wide and 200 high.
    state.crop = PixelRect{20, 10, 220, 110};
    state.resize = TransformState::Size{50, 0};
    Result<TransformPlan> plan = PlanTransform(state, 400, 300);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->source.left, 10);
    EXPECT_EQ(plan->source.bottom, 220);
    EXPECT_EQ(plan->matrix.m[0][0], 0x8000); // 50 of the crop's 100
    // A crop wholly outside 400 × 300 is refused.
    state.crop = PixelRect{500, 500, 600, 600};
    EXPECT_EQ(PlanTransform(state, 400, 300).code(), err::kParamError);
}

TEST(Matrices, QuadToQuadTakesCornersToCorners) {
    const std::array<Point, 4> from{{{0, 0}, {200, 0}, {200, 100}, {0, 100}}};
    const std::array<Point, 4> to{{{13, 7}, {180, -20}, {210, 140}, {-5, 90}}};
    const std::optional<Matrix> m = QuadToQuad(from, to);
    ASSERT_TRUE(m.has_value());
    for (size_t i = 0; i < 4; ++i) {
        // Row vectors: w = x·m[0][2] + y·m[1][2] + m[2][2], and each coordinate is divided by it.
        const double w = from[i].x * m->m[0][2] + from[i].y * m->m[1][2] + m->m[2][2];
        EXPECT_NEAR((from[i].x * m->m[0][0] + from[i].y * m->m[1][0] + m->m[2][0]) / w, to[i].x, 1e-9);
        EXPECT_NEAR((from[i].x * m->m[0][1] + from[i].y * m->m[1][1] + m->m[2][1]) / w, to[i].y, 1e-9);
    }
    // Collinear target corners have no projective map.
    EXPECT_FALSE(QuadToQuad(from, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}).has_value());
}

} // namespace
} // namespace vell::images
