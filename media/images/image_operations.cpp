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
    const Status warning = (*rows)->Warning();
    rows->reset();
    Result<ImageStreams> out = ExportNativeImage(std::move(*drawn), info->hRes, info->vRes, preview);
    if (out)
        out->warning = warning;
    return out;
}

namespace {

// The whole image and what went wrong while it was still decoded.
Result<Image> DecodeNoting(const ImageImporter& image, Status& warning) {
    Result<std::unique_ptr<RowSource>> rows = image.Rows();
    if (!rows)
        return rows.status();
    Result<Image> decoded = ReadImage(**rows);
    if (warning.ok())
        warning = (*rows)->Warning();
    return decoded;
}

} // namespace

Result<ImageStreams> ApplyEffectToImages(std::string_view description, const ImageImporter& first,
                                         const ImageImporter* second, const PreviewSettings& preview) {
    Result<EffectSettings> settings = ParseEffectDescription(description);
    if (!settings)
        return settings.status();
    Status warning;
    Image other;
    if (second != nullptr) {
        Result<Image> decoded = DecodeNoting(*second, warning);
        if (!decoded)
            return decoded.status();
        other = std::move(*decoded);
    }
    Result<ImageInfo> info = first.Info();
    if (!info)
        return info.status();
    Result<Image> source = DecodeNoting(first, warning);
    if (!source)
        return source.status();
    VELL_RETURN_IF_ERROR(ApplyEffectInPlace(*settings, *source, second != nullptr ? &other : nullptr));
    other = Image();
    Result<ImageStreams> out = ExportNativeImage(std::move(*source), info->hRes, info->vRes, preview);
    if (out)
        out->warning = warning;
    return out;
}

} // namespace vell::images
