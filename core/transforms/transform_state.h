// The image transform state in the globals record: the matrix, the crop and resize rectangles and the
// four-corner mapping, set step by step by the transform functions and applied in one go by
// Vell_TApply. The record starts zeroed; a state nobody has touched yet reads as the reset state.
#pragma once

#include "core/shared/globals.h"
#include "core/transforms/transform_matrix.h"

namespace vell {

// matrix := identity; both rectangles := (0, -1, 0, 0) ("not set"); the quad inactive (its numbers kept).
void ResetTransform(VELLARIONGLOBALS& globals);

// The stored matrix, or the identity while the matrix is still all zero.
FixedMatrix EffectiveTransformMatrix();

// Whether a crop or resize rectangle holds a value: not the "not set" form (left -1) nor the zeroed
// form of an untouched record.
bool TransformRectIsSet(const Rect& rect);

} // namespace vell
