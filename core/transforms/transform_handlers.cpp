// The handlers of the transform functions and of Vell_SetImageDefaults: each checks its parameter
// count (a mismatch leaves the error result and changes nothing), changes the transform state in the
// globals record, and hands over its result text, which is empty on success.
#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "core/transforms/transform_state.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vell {
namespace {

int16_t ToInt16(long value) {
    return static_cast<int16_t>(
        std::clamp<long>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// The first N parameters read by the reader; false when one cannot be read.
template <typename T, size_t N, typename Reader>
bool ReadEach(const HostDataVect* parms, std::array<T, N>& values, Reader read) {
    for (size_t i = 0; i < N; ++i) {
        Result<T> value = read(parms, static_cast<uint32_t>(i));
        if (!value.ok())
            return false;
        values[i] = *value;
    }
    return true;
}

template <size_t N>
bool ReadNumbers(const HostDataVect* parms, std::array<double, N>& values) {
    return ReadEach(parms, values, &GetDoubleParameter);
}

template <size_t N>
bool ReadIntegers(const HostDataVect* parms, std::array<long, N>& values) {
    return ReadEach(parms, values, &GetIntegerParameter);
}

// Runs a matrix change on the stored matrix when the parameter count fits.
template <size_t N, typename Change>
int16_t ChangeMatrix(const HostDataVect* parms, HostData* result, Change change) {
    std::array<double, N> values{};
    if (CheckOrReport(CheckParameterCount(parms, N)) && ReadNumbers(parms, values)) {
        FixedMatrix matrix = EffectiveTransformMatrix();
        change(matrix, values);
        StoreTransformMatrix(matrix);
    }
    ReturnResultText(result);
    return 0;
}

} // namespace

namespace handlers {

int16_t Vell_TRotate(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return ChangeMatrix<1>(parms, result, [](FixedMatrix& m, const auto& v) { MatrixRotate(m, v[0]); });
}

int16_t Vell_TScale(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return ChangeMatrix<2>(parms, result, [](FixedMatrix& m, const auto& v) { MatrixScale(m, v[0], v[1]); });
}

int16_t Vell_TSkew(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return ChangeMatrix<2>(parms, result, [](FixedMatrix& m, const auto& v) { MatrixSkew(m, v[0], v[1]); });
}

int16_t Vell_TCrop(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    std::array<long, 4> v{};
    if (CheckOrReport(CheckParameterCount(parms, 4)) && ReadIntegers(parms, v))
        SharedGlobals()->cropRect = Rect{ToInt16(v[1]), ToInt16(v[0]), ToInt16(v[3]), ToInt16(v[2])};
    ReturnResultText(result);
    return 0;
}

int16_t Vell_TResize(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    std::array<long, 2> v{};
    if (CheckOrReport(CheckParameterCount(parms, 2)) && ReadIntegers(parms, v))
        SharedGlobals()->resizeRect = Rect{0, 0, ToInt16(v[1]), ToInt16(v[0])};
    ReturnResultText(result);
    return 0;
}

int16_t Vell_TQuad(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    std::array<double, 9> v{};
    if (CheckOrReport(CheckParameterCount(parms, 9)) && ReadNumbers(parms, v)) {
        VELLARIONGLOBALS& globals = *SharedGlobals();
        QuadStruct& q = globals.quad;
        q.topLeftX = v[1];
        q.topLeftY = v[2];
        q.topRightX = v[3];
        q.topRightY = v[4];
        q.bottomRightX = v[5];
        q.bottomRightY = v[6];
        q.bottomLeftX = v[7];
        q.bottomLeftY = v[8];
        q.sourceScale = v[0];
        ResetTransform(globals);
        q.active = 1;
    }
    ReturnResultText(result);
    return 0;
}

int16_t Vell_TClear(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    ResetTransform(*SharedGlobals());
    return 0;
}

int16_t Vell_SetImageDefaults(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    if (CheckOrReport(CheckParameterCount(parms, 2))) {
        Result<long> quality = GetIntegerParameter(parms, 0);
        Result<double> mark = GetDoubleParameter(parms, 1);
        if (quality.ok() && mark.ok()) {
            VELLARIONGLOBALS& globals = *SharedGlobals();
            globals.previewMark = *mark != 0 ? 1 : 0;
            globals.previewQuality = static_cast<int32_t>(std::clamp<long>(*quality, -1, 1024));
        }
    }
    ReturnResultText(result);
    return 0;
}

} // namespace handlers
} // namespace vell
