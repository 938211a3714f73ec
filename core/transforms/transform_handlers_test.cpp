/*
 * Tests the transform handlers through the HandlerTest fixture. Run calls a handler with numeric
 * parameters and answers its error-result text, which is empty on success. Globals exposes the
 * shared record, so each test inspects the matrix, rectangles, quad and preview fields that the
 * handlers wrote. The tests cover the zeroed starting state, the composition of steps, 16-bit
 * clamping, parameter-count refusals and the reset done by a quad.
 */
#include "core/handlers/handlers.h"
#include "core/transforms/transform_state.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using TransformHandlers = testing::HandlerTest;

TEST_F(TransformHandlers, AnUntouchedStateActsAsTheResetState) {
    // The record starts zeroed; scaling before any Vell_TClear must not multiply into a zero matrix.
    EXPECT_EQ(Run(handlers::Vell_TScale, {2.0, 0.5}), "");
    const SharedMemMatrixRecord& m = Globals()->matrix;
    // In 16.16, 0x20000 is 2.0 and 0x8000 is 0.5. The 2.30 corner 0x40000000 is 1.0, which shows
    // that the scale was applied to the identity.
    EXPECT_EQ(m.matrix[0][0], 0x20000);
    EXPECT_EQ(m.matrix[1][1], 0x8000);
    EXPECT_EQ(m.matrix[2][2], 0x40000000);
    // The zeroed crop rectangle of an untouched record reads as not set.
    EXPECT_FALSE(TransformRectIsSet(Globals()->cropRect));
}

TEST_F(TransformHandlers, ClearRotateScaleCompose) {
    // Vell_TClear is called directly because it is a plain handler. It ignores its count and
    // parameters and answers 0.
    EXPECT_EQ(handlers::Vell_TClear(60, nullptr, Parameters({"ignored"}).get(), nullptr), 0);
    Run(handlers::Vell_TRotate, {90.0});
    const SharedMemMatrixRecord& m = Globals()->matrix;
    // A 90° rotation stores sin in [0][1] and -sin in [1][0]. The cos of about 6e-17 truncates to
    // 0.
    EXPECT_EQ(m.matrix[0][1], 0x10000);
    EXPECT_EQ(m.matrix[1][0], -0x10000);
    EXPECT_EQ(m.matrix[0][0], 0);
    // Clearing marks both rectangles as not set through left == -1.
    EXPECT_EQ(Globals()->cropRect.left, -1);
    EXPECT_EQ(Globals()->resizeRect.left, -1);
}

TEST_F(TransformHandlers, RectanglesAreStoredAndClampedToSixteenBits) {
    // The parameters arrive as left, top, right, bottom, and the Rect stores them in top, left,
    // bottom, right order.
    Run(handlers::Vell_TCrop, {10.0, 20.0, 110.0, 220.0});
    Rect crop = Globals()->cropRect;
    EXPECT_EQ(crop.top, 20);
    EXPECT_EQ(crop.left, 10);
    EXPECT_EQ(crop.bottom, 220);
    EXPECT_EQ(crop.right, 110);
    EXPECT_TRUE(TransformRectIsSet(crop));

    // 1e9 clamps to 32767 and -1e9 clamps to -32768. The x dimension lands in right and the y
    // dimension in bottom.
    Run(handlers::Vell_TResize, {1e9, -1e9});
    Rect resize = Globals()->resizeRect;
    EXPECT_EQ(resize.right, 32767);
    EXPECT_EQ(resize.bottom, -32768);
}

TEST_F(TransformHandlers, WrongCountsLeaveTheErrorAndChangeNothing) {
    // The clear gives a known identity, so the unchanged [0][0] below proves that the refused
    // rotation wrote nothing.
    Run(handlers::Vell_TClear, {});
    EXPECT_EQ(Run(handlers::Vell_TQuad, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}),
              "$20100:Requires exactly 9 parameters");
    EXPECT_EQ(Globals()->quad.active, 0);
    EXPECT_EQ(Run(handlers::Vell_TRotate, {}), "$20100:Requires exactly one parameter");
    EXPECT_EQ(Globals()->matrix.matrix[0][0], 0x10000);
}

TEST_F(TransformHandlers, QuadStoresItsNumbersAndResets) {
    // Scaling by 3 first makes the quad's reset visible as an identity [0][0].
    Run(handlers::Vell_TScale, {3.0, 3.0});
    EXPECT_EQ(Run(handlers::Vell_TQuad, {0.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}), "");
    // The record packs its doubles at 4-byte boundaries: read them into locals before comparing.
    const QuadStruct& q = Globals()->quad;
    double topLeftX = q.topLeftX, bottomLeftY = q.bottomLeftY, sourceScale = q.sourceScale;
    EXPECT_EQ(q.active, 1);
    EXPECT_EQ(topLeftX, 1.0);
    EXPECT_EQ(bottomLeftY, 8.0);
    EXPECT_EQ(sourceScale, 0.5);
    EXPECT_EQ(Globals()->matrix.matrix[0][0], 0x10000); // reset by the quad
}

TEST_F(TransformHandlers, ImageDefaultsClampTheQuality) {
    struct Case {
        double quality, mark;
        int32_t storedQuality;
        uint8_t storedMark;
    } cases[] = {{5000, 1, 1024, 1}, {-7, 0, -1, 0}, {300, 2, 300, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run(handlers::Vell_SetImageDefaults, {c.quality, c.mark}), "");
        EXPECT_EQ(Globals()->previewQuality, c.storedQuality);
        EXPECT_EQ(Globals()->previewMark, c.storedMark);
    }
}

} // namespace
} // namespace vell
