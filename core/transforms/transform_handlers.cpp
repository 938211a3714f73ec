// The bodies of the transform functions and of Vell_SetImageDefaults, behind the generated error boundary
// (its handler checks the parameter count, and a mismatch answers the error result and changes nothing):
// each changes the transform state in the globals record and answers its success. Vell_TClear, which
// reports nothing, is a handler of its own.
#include "core/handlers/handler_bodies.h"
#include "core/handlers/handlers.h"
#include "core/transforms/transform_state.h"

#include <algorithm>
#include <limits>

namespace vell {
namespace {

int16_t ToInt16(long value) {
    return static_cast<int16_t>(
        std::clamp<long>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Runs a matrix change on the stored matrix.
template <typename Change>
ResultAnswer<Done> ChangeMatrix(Change change) {
    FixedMatrix matrix = EffectiveTransformMatrix();
    change(matrix);
    StoreTransformMatrix(matrix);
    return Done();
}

} // namespace

namespace handlers {

int16_t Vell_TClear(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    ResetTransform(*SharedGlobals());
    return 0;
}

} // namespace handlers

namespace handlers::work {

ResultAnswer<Done> Vell_TRotate(double degrees) {
    return ChangeMatrix([&](FixedMatrix& m) { MatrixRotate(m, degrees); });
}

ResultAnswer<Done> Vell_TScale(double xScale, double yScale) {
    return ChangeMatrix([&](FixedMatrix& m) { MatrixScale(m, xScale, yScale); });
}

ResultAnswer<Done> Vell_TSkew(double xSkew, double ySkew) {
    return ChangeMatrix([&](FixedMatrix& m) { MatrixSkew(m, xSkew, ySkew); });
}

ResultAnswer<Done> Vell_TCrop(long left, long top, long right, long bottom) {
    SharedGlobals()->cropRect = Rect{ToInt16(top), ToInt16(left), ToInt16(bottom), ToInt16(right)};
    return Done();
}

ResultAnswer<Done> Vell_TResize(long xDim, long yDim) {
    SharedGlobals()->resizeRect = Rect{0, 0, ToInt16(yDim), ToInt16(xDim)};
    return Done();
}

ResultAnswer<Done> Vell_TQuad(double sourceScale, double topLeftX, double topLeftY, double topRightX,
                              double topRightY, double bottomRightX, double bottomRightY, double bottomLeftX,
                              double bottomLeftY) {
    VELLARIONGLOBALS& globals = *SharedGlobals();
    globals.quad = QuadStruct{0,           {},          topLeftX,     topLeftY,
                              topRightX,   topRightY,   bottomRightX, bottomRightY,
                              bottomLeftX, bottomLeftY, sourceScale};
    ResetTransform(globals);
    globals.quad.active = 1;
    return Done();
}

ResultAnswer<Done> Vell_SetImageDefaults(long previewQuality, double previewMark) {
    VELLARIONGLOBALS& globals = *SharedGlobals();
    globals.previewMark = previewMark != 0 ? 1 : 0;
    globals.previewQuality = static_cast<int32_t>(std::clamp<long>(previewQuality, -1, 1024));
    return Done();
}

} // namespace handlers::work
} // namespace vell
