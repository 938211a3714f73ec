/*
 * Tests the fixed-point matrix operations, each starting from the identity. The expected elements
 * are written in fixed point, with rounding, composition order and saturation traced in the
 * numbers.
 */
#include "core/transforms/transform_matrix.h"

#include <gtest/gtest.h>

#include <limits>

namespace vell {
namespace {

FixedMatrix Identity() {
    FixedMatrix m;
    MatrixSetIdentity(m);
    return m;
}

void ExpectMatrix(const FixedMatrix& m, const int32_t (&expected)[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.matrix[i][j], expected[i][j]) << "element " << i << "," << j;
}

// cos 90° is about 6.1e-17. Times 65536 it truncates to 0 rather than to a tiny nonzero value.
TEST(TransformMatrix, RotateNinetyTruncatesNearZeroElements) {
    FixedMatrix m = Identity();
    MatrixRotate(m, 90);
    ExpectMatrix(m, {{0, 0x10000, 0}, {-0x10000, 0, 0}, {0, 0, 0x40000000}});
}

TEST(TransformMatrix, ScaleSetsTheDiagonal) {
    FixedMatrix m = Identity();
    MatrixScale(m, 2, 0.5);
    ExpectMatrix(m, {{0x20000, 0, 0}, {0, 0x8000, 0}, {0, 0, 0x40000000}});
}

TEST(TransformMatrix, TheTransformGivenLastAppliesFirst) {
    // Scale then skew: matrix = K x S, so a point is skewed before it is scaled.
    FixedMatrix m = Identity();
    MatrixScale(m, 2, 1);
    MatrixSkew(m, 0, 1); // K = [[1, 1, 0], [0, 1, 0], [0, 0, 1]]
    // Row 0 is 1×2 + 1×0 in column 0 and 1×0 + 1×1 in column 1, which gives 0x20000 and 0x10000.
    ExpectMatrix(m, {{0x20000, 0x10000, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}});
}

TEST(TransformMatrix, ValuesBeyondTheFixedRangeSaturate) {
    FixedMatrix m = Identity();
    // 40000 × 65536 is about 2.6e9, which is beyond the int32 range, so the elements saturate to
    // the bounds.
    MatrixScale(m, 40000, -40000);
    EXPECT_EQ(m.matrix[0][0], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(m.matrix[1][1], std::numeric_limits<int32_t>::min());
    // A NaN scale makes every sum in row 0 NaN, and ToFixed stores each as 0.
    MatrixScale(m, std::numeric_limits<double>::quiet_NaN(), 1);
    EXPECT_EQ(m.matrix[0][0], 0);
}

TEST(TransformMatrix, ZeroDetection) {
    FixedMatrix zero{};
    EXPECT_TRUE(MatrixIsZero(zero));
    EXPECT_FALSE(MatrixIsZero(Identity()));
}

} // namespace
} // namespace vell
