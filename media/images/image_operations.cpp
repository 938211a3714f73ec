#include "media/images/image_operations.h"

#include "media/images/effects.h"

namespace vell::images {

Result<ImageStreams> TransformImage(const ImageImporter& image, TransformState& state,
                                    const PreviewSettings& preview) {
    Result<ImageInfo> info = image.Info();
    if (!info)
        return info.status();
    Result<TransformPlan> plan = PlanTransform(state, info->width, info->height);
    if (!plan)
        return plan.status();
    Result<std::unique_ptr<RowSource>> rows = image.Rows();
    if (!rows)
        return rows.status();
    Result<Image> drawn = RenderTransformed(**rows, *plan);
    if (!drawn)
        return drawn.status();
    rows->reset();
    return ExportNativeImage(*drawn, info->hRes, info->vRes, preview);
}

Result<ImageStreams> ApplyEffectToImages(std::string_view description, const ImageImporter& first,
                                         const ImageImporter* second, const PreviewSettings& preview) {
    Result<EffectSettings> settings = ParseEffectDescription(description);
    if (!settings)
        return settings.status();
    Image other;
    if (second != nullptr) {
        Result<Image> decoded = second->Decode();
        if (!decoded)
            return decoded.status();
        other = std::move(*decoded);
    }
    Result<ImageInfo> info = first.Info();
    if (!info)
        return info.status();
    Result<Image> source = first.Decode();
    if (!source)
        return source.status();
    VELL_RETURN_IF_ERROR(ApplyEffectInPlace(*settings, *source, second != nullptr ? &other : nullptr));
    other = Image();
    return ExportNativeImage(*source, info->hRes, info->vRes, preview);
}

} // namespace vell::images
