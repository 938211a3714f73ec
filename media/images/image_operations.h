// The image work of Vell_TApply and Vell_EffectApply, each one call from an opened image to the streams
// of the plug-in's own image stream ("KVIM", "SIZE", "JPEG" preview).
#pragma once

#include "media/images/image_conversion.h"
#include "media/images/image_importer.h"
#include "media/images/image_transform.h"

#include <string_view>

namespace vell::images {

// Draws the image through the transform state (PlanTransform: the crop, the quad and the resize folded
// into the stored matrix, which the state keeps) and exports the result. Failures of the plan (-50, the
// state then unchanged), of the rendering and of the export are answered; there is no partial result.
Result<ImageStreams> TransformImage(const ImageImporter& image, TransformState& state,
                                    const PreviewSettings& preview);

// Renders the effect of the description on the first image (and the second, for an effect of two) and
// exports the result at the first image's size. -50 for a description that cannot be read; failures of
// decoding, rendering and export are answered; there is no partial result.
Result<ImageStreams> ApplyEffectToImages(std::string_view description, const ImageImporter& first,
                                         const ImageImporter* second, const PreviewSettings& preview);

} // namespace vell::images
