// Vell_TApply ( container ): the image drawn through the transform state of the globals record (the crop,
// the four-corner mapping and the resize, the latter two folded into the stored matrix), as the plug-in's
// own image stream. The state keeps the folded matrix; the four-corner mapping is used up.
#include "core/handlers/parameters.h"
#include "core/transforms/transform_state.h"
#include "files/handler_support.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_operations.h"

#include <cstring>
#include <utility>

namespace vell::bodies::work {
namespace {

images::TransformState ReadTransformState(const VELLARIONGLOBALS& globals) {
    images::TransformState state;
    const vell::FixedMatrix stored = EffectiveTransformMatrix();
    static_assert(sizeof state.matrix.m == sizeof stored.matrix);
    std::memcpy(state.matrix.m, stored.matrix, sizeof stored.matrix);
    if (TransformRectIsSet(globals.cropRect)) {
        const Rect& crop = globals.cropRect;
        state.crop = images::PixelRect{crop.top, crop.left, crop.bottom, crop.right};
    }
    if (TransformRectIsSet(globals.resizeRect))
        state.resize = images::TransformState::Size{globals.resizeRect.right, globals.resizeRect.bottom};
    if (const QuadStruct& quad = globals.quad; quad.active != 0) {
        state.quad = images::TransformState::Quad{{{{quad.topLeftX, quad.topLeftY},
                                                    {quad.topRightX, quad.topRightY},
                                                    {quad.bottomRightX, quad.bottomRightY},
                                                    {quad.bottomLeftX, quad.bottomLeftY}}},
                                                  quad.sourceScale};
    }
    return state;
}

void WriteTransformState(VELLARIONGLOBALS& globals, const images::TransformState& state) {
    vell::FixedMatrix stored;
    std::memcpy(stored.matrix, state.matrix.m, sizeof stored.matrix);
    StoreTransformMatrix(stored);
    if (!state.quad)
        globals.quad.active = 0;
}

} // namespace

ResultAnswer<Filled> Vell_TApply(ContainerResult result, bodies::OpenedImage& image) {
    VELLARIONGLOBALS* globals = SharedGlobals();
    if (globals == nullptr)
        return Status(err::kParamError);
    images::TransformState state = ReadTransformState(*globals);
    Result<images::ImageStreams> streams =
        images::TransformImage(image.importer, state, bodies::CurrentPreviewSettings());
    if (streams)
        WriteTransformState(*globals, state);
    return bodies::AnswerStreams(result, std::move(streams));
}

} // namespace vell::bodies::work
