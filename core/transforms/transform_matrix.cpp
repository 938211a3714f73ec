/*
 * Implements the fixed-point transform matrix. Elements are converted to doubles, combined there,
 * and converted back per column with truncation and saturation. Each operation builds a double
 * transform and pre-multiplies it onto the stored matrix.
 */
#include "core/transforms/transform_matrix.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace vell {
namespace {

// Column 2 scales by 2.30 and the other columns by 16.16. For example, 0.5 in column 0 gives
// 32768, and 0.5 in column 2 gives 0x20000000.
int32_t ToFixed(double value, int column) {
    double scaled = std::trunc(value * (column == 2 ? kFractOne : kFixedOne));
    // NaN maps to 0 rather than to an undefined integer cast.
    if (std::isnan(scaled))
        return 0;
    // Values at or beyond either int32 bound saturate to that bound instead of wrapping.
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

// The transform goes on the left, so it acts on points before the earlier steps already in the
// matrix.
void PreMultiply(FixedMatrix& matrix, const DoubleMatrix& transform) {
    DoubleMatrix current = MatrixToDouble(matrix);
    MatrixMultiply(matrix, transform, current);
}

} // namespace

void MatrixSetIdentity(FixedMatrix& matrix) {
    // The column 2 diagonal holds 1.0 in 2.30, and the other two hold 1.0 in 16.16.
    matrix = FixedMatrix{{{kFixedOne, 0, 0}, {0, kFixedOne, 0}, {0, 0, kFractOne}}};
}

bool MatrixIsZero(const FixedMatrix& matrix) {
    for (const auto& row : matrix.matrix)
        for (int32_t value : row)
            if (value != 0)
                return false;
    return true;
}

DoubleMatrix MatrixToDouble(const FixedMatrix& matrix) {
    DoubleMatrix out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = static_cast<double>(matrix.matrix[i][j]) / (j == 2 ? kFractOne : kFixedOne);
    return out;
}

void MatrixMultiply(FixedMatrix& out, const DoubleMatrix& left, const DoubleMatrix& right) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += left.m[i][k] * right.m[k][j];
            // The result goes back to fixed point by its column j, so a row mixes both formats.
            out.matrix[i][j] = ToFixed(sum, j);
        }
}

void MatrixRotate(FixedMatrix& matrix, double degrees) {
    // Converts degrees to radians; 90 becomes π/2.
    double a = degrees / 180.0 * std::numbers::pi;
    PreMultiply(matrix,
                DoubleMatrix{{{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}});
}

void MatrixScale(FixedMatrix& matrix, double xScale, double yScale) {
    PreMultiply(matrix, DoubleMatrix{{{xScale, 0, 0}, {0, yScale, 0}, {0, 0, 1}}});
}

void MatrixSkew(FixedMatrix& matrix, double xSkew, double ySkew) {
    PreMultiply(matrix, DoubleMatrix{{{1, ySkew, 0}, {xSkew, 1, 0}, {0, 0, 1}}});
}

} // namespace vell
