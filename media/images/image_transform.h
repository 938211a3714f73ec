// The transforms Vell_TApply draws: the framework's fixed-point matrix and its operations (concatenate,
// scale, map one quadrilateral onto another), the plan that folds the four-corner mapping and the resize
// into the stored matrix, and the rendering of an image's source rectangle through a matrix onto white.
#pragma once

#include "media/images/image.h"

#include <array>
#include <memory>
#include <optional>

namespace vell::images {

// Nine int32 in rows; columns 0 and 1 hold 16.16 numbers, column 2 2.30 numbers. A point (x, y, 1) is a
// row vector multiplied from the left: (x, y, 1) · M.
struct FixedMatrix {
    int32_t m[3][3];
    friend bool operator==(const FixedMatrix&, const FixedMatrix&) = default;
};

struct Matrix {
    double m[3][3];
};

FixedMatrix IdentityFixedMatrix();
Matrix ToDouble(const FixedMatrix& fixed);
// Truncated toward zero, saturating at the ends of int32.
FixedMatrix ToFixed(const Matrix& matrix);
// a · b: the transform of a first, then that of b.
Matrix Concat(const Matrix& a, const Matrix& b);
// None for a matrix without an inverse.
std::optional<Matrix> Inverse(const Matrix& matrix);

struct Point {
    double x, y;
};

// The projective map that takes each corner of `from` onto the same corner of `to`; none when either
// quadrilateral is degenerate (three corners on a line).
std::optional<Matrix> QuadToQuad(const std::array<Point, 4>& from, const std::array<Point, 4>& to);

// Pixel rectangle, right and bottom excluded.
struct PixelRect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// The transform state Vell_TApply reads and changes.
struct TransformState {
    FixedMatrix matrix = IdentityFixedMatrix();
    std::optional<PixelRect> crop;
    struct Size {
        int32_t width, height; // xDim and yDim
    };
    std::optional<Size> resize;
    struct Quad {
        std::array<Point, 4> corners; // top-left, top-right, bottom-right, bottom-left
        double sourceScale;           // the corners are in percent of it
    };
    std::optional<Quad> quad; // set while active
};

struct TransformPlan {
    PixelRect source;
    FixedMatrix matrix;
};

// Plans drawing an image of that natural size: the crop as the source rectangle (within the image), then
// the quad mapping and then the resize folded into the stored matrix, the quad consumed. -50 when the
// crop holds no pixel, the quad has no mapping, or the resize would scale an axis to nothing; the state
// is then left as it was.
Result<TransformPlan> PlanTransform(TransformState& state, uint32_t width, uint32_t height);

// Draws the plan's source rectangle of the image (rows of the whole image) through its matrix onto white:
// the result is the bounding box of the transformed rectangle. -50 for a matrix that maps the rectangle
// to nothing or across infinity; -108 for a result beyond the image bounds.
Result<Image> RenderTransformed(RowSource& image, const TransformPlan& plan);

// The bytes of whole images RenderTransformed holds at once for the plan on an image of that size (its
// result, and the image a warp samples); its failures of the plan.
Result<uint64_t> HeldBytesOfTransform(const TransformPlan& plan, uint32_t width, uint32_t height);

// The plan's result as rows drawn from the image's rows as they come, holding neither: for a plan that
// copies each row as it is (a crop, a move by whole pixels, a mirror left to right); null for any other.
std::unique_ptr<RowSource> StreamedTransform(std::unique_ptr<RowSource> rows, const TransformPlan& plan);

} // namespace vell::images
