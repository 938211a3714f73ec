/*
 * Resets and reads the transform state, treating the zeroed record of an untouched state as the
 * reset state.
 */
#include "core/transforms/transform_state.h"

namespace vell {
namespace {

// Only left is -1, which is the field that TransformRectIsSet checks.
constexpr Rect kUnsetRect{0, -1, 0, 0};

} // namespace

void ResetTransform(VELLARIONGLOBALS& globals) {
    MatrixSetIdentity(globals.matrix);
    globals.cropRect = kUnsetRect;
    globals.resizeRect = kUnsetRect;
    globals.quad.active = 0;
}

FixedMatrix EffectiveTransformMatrix() {
    FixedMatrix matrix = LoadTransformMatrix();
    // An all-zero matrix can only be an untouched record, and it is read as the identity.
    if (MatrixIsZero(matrix))
        MatrixSetIdentity(matrix);
    return matrix;
}

bool TransformRectIsSet(const Rect& rect) {
    bool zeroed = rect.top == 0 && rect.left == 0 && rect.bottom == 0 && rect.right == 0;
    return rect.left != -1 && !zeroed;
}

} // namespace vell
