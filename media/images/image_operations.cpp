/*
 * Runs a transform or an effect from opened images to exported streams. The bytes the work would
 * hold decide between whole-image work and streamed rows. When CheckHeldImageBytes refuses that
 * size, ExportNativeRows gets a lambda that opens fresh row sources on each call. Otherwise the
 * images are decoded whole, drawn and released before the export. The decoding warning is copied
 * onto a successful result.
 */
#include "media/images/image_operations.h"

#include "media/images/effects.h"

namespace vell::images {

Result<ImageStreams> TransformImage(const ImageImporter& image, TransformState& state,
                                    const PreviewSettings& preview) {
    Result<ImageInfo> info = image.Info();
    if (!info)
        return info.status();
    // The plan is made before anything is decoded, so a refused plan returns before any rows are
    // opened.
    Result<TransformPlan> plan = PlanTransform(state, info->width, info->height);
    if (!plan)
        return plan.status();
    Result<uint64_t> held = HeldBytesOfTransform(*plan, info->width, info->height);
    if (!held)
        return held.status();
    // The failed check is not answered here; it only chooses streaming.
    if (!CheckHeldImageBytes(*held).ok()) {
        // Too large to hold: rows that can be drawn as they come are, twice (preview and picture).
        return ExportNativeRows(
            [&]() -> Result<std::unique_ptr<RowSource>> {
                Result<std::unique_ptr<RowSource>> rows = image.Rows();
                if (!rows)
                    return rows;
                std::unique_ptr<RowSource> drawn = StreamedTransform(std::move(*rows), *plan);
                // When the transform cannot be streamed, the lambda fails with the size check's
                // own status. The export then fails with that error.
                if (!drawn)
                    return CheckHeldImageBytes(*held);
                return drawn;
            },
            info->hRes, info->vRes, preview);
    }
    Result<std::unique_ptr<RowSource>> rows = image.Rows();
    if (!rows)
        return rows.status();
    Result<Image> drawn = RenderTransformed(**rows, *plan);
    if (!drawn)
        return drawn.status();
    // The warning is read before the source is reset, because resetting destroys the row source.
    // Resetting also frees the decoder before the export allocates.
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
    // Only the first warning that is not ok is kept. Because the second image is decoded first,
    // its warning wins.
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
    Result<ImageInfo> info = first.Info();
    if (!info)
        return info.status();
    // The held bytes count both decoded images, since the whole-image path keeps both at once.
    uint64_t held = ImageBytes(info->width, info->height);
    if (second != nullptr) {
        Result<ImageInfo> secondInfo = second->Info();
        if (!secondInfo)
            return secondInfo.status();
        held += ImageBytes(secondInfo->width, secondInfo->height);
    }
    if (!CheckHeldImageBytes(held).ok()) {
        // Too large to hold: the effect drawn a band at a time, twice (preview and picture).
        return ExportNativeRows(
            [&]() -> Result<std::unique_ptr<RowSource>> {
                std::unique_ptr<RowSource> b;
                // b stays null for an effect of one image. The second image's rows are opened
                // before the first's.
                if (second != nullptr) {
                    Result<std::unique_ptr<RowSource>> rows = second->Rows();
                    if (!rows)
                        return rows;
                    b = std::move(*rows);
                }
                Result<std::unique_ptr<RowSource>> a = first.Rows();
                if (!a)
                    return a;
                // EffectRows takes ownership of both sources.
                return EffectRows(*settings, std::move(*a), std::move(b));
            },
            info->hRes, info->vRes, preview);
    }
    Status warning;
    Image other;
    // The second image is decoded before the first, so its failure returns before the larger first
    // image is decoded.
    if (second != nullptr) {
        Result<Image> decoded = DecodeNoting(*second, warning);
        if (!decoded)
            return decoded.status();
        other = std::move(*decoded);
    }
    Result<Image> source = DecodeNoting(first, warning);
    if (!source)
        return source.status();
    VELL_RETURN_IF_ERROR(ApplyEffectInPlace(*settings, *source, second != nullptr ? &other : nullptr));
    // The second image is freed before the export allocates.
    other = Image();
    Result<ImageStreams> out = ExportNativeImage(std::move(*source), info->hRes, info->vRes, preview);
    if (out)
        out->warning = warning;
    return out;
}

} // namespace vell::images
