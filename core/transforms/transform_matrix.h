// The image transform matrix: nine int32 in rows, a point (x, y, 1) multiplied from the left. Columns 0
// and 1 hold 16.16 fixed-point numbers, column 2 holds 2.30 fixed-point numbers. Rotate, scale and skew
// pre-multiply the stored matrix, so the transform given last applies to the points first.
#pragma once

#include "core/shared/globals.h"

#include <cstdint>

namespace vell {

using FixedMatrix = SharedMemMatrixRecord;

struct DoubleMatrix {
    double m[3][3];
};

inline constexpr int32_t kFixedOne = 0x10000;    // 1.0 in 16.16
inline constexpr int32_t kFractOne = 0x40000000; // 1.0 in 2.30

void MatrixSetIdentity(FixedMatrix& matrix);
bool MatrixIsZero(const FixedMatrix& matrix);
DoubleMatrix MatrixToDouble(const FixedMatrix& matrix);

// out := left × right, each element converted back to fixed point by its column and truncated toward
// zero; a value beyond the fixed-point range saturates instead of wrapping.
void MatrixMultiply(FixedMatrix& out, const DoubleMatrix& left, const DoubleMatrix& right);

// matrix := T × matrix for a rotation (degrees), a scale and a skew.
void MatrixRotate(FixedMatrix& matrix, double degrees);
void MatrixScale(FixedMatrix& matrix, double xScale, double yScale);
void MatrixSkew(FixedMatrix& matrix, double xSkew, double ySkew);

} // namespace vell
