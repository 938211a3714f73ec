// Vell_ConvertImage ( container ; imageType {; depth ; hres ; vres ; targetBytes ; quality ; imageIndex ;
// transcode ; packBits ; interlace} ): the image in another format; the 11-parameter form also sets the
// export settings of every later conversion in this process.
#include "base/error_codes.h"
#include "core/handlers/parameters.h"
#include "files/handler_support.h"
#include "media/bodies/boundary_bodies.h"
#include "media/bodies/functions/image_parameters.h"

namespace vell::bodies::work {
namespace {

// An unreadable parameter becomes -1 instead of failing the call.
int32_t IntegerAt(const HostDataVect* parms, uint32_t index) {
    Result<long> value = GetIntegerParameter(parms, index);
    return value ? static_cast<int32_t>(*value) : -1;
}

double NumberAt(const HostDataVect* parms, uint32_t index) {
    Result<double> value = GetDoubleParameter(parms, index);
    return value ? *value : -1.0;
}

// Parameters 2 to 10 are read in order as depth, hres, vres, targetBytes, quality, imageIndex,
// transcode, packBits and interlace; any that cannot be read becomes -1.
images::ConversionSettings ReadSettings(const HostDataVect* parms) {
    images::ConversionSettings settings;
    settings.depth = IntegerAt(parms, 2);
    settings.hRes = NumberAt(parms, 3);
    settings.vRes = NumberAt(parms, 4);
    settings.targetBytes = IntegerAt(parms, 5);
    settings.quality = IntegerAt(parms, 6);
    settings.imageIndex = IntegerAt(parms, 7);
    settings.transcode = IntegerAt(parms, 8);
    settings.packBits = IntegerAt(parms, 9);
    settings.interlace = IntegerAt(parms, 10);
    return settings;
}

} // namespace

ResultAnswer<Filled> Vell_ConvertImage(ContainerResult result, const HostDataVect* parms) {
    const uint32_t count = ParameterCount(parms);
    // Only the 2-parameter form and the full 11-parameter form are accepted; any count in between
    // is rejected.
    if (count != 2 && count != 11)
        return Status(err::kParameterCount, "Requires either 2 or 11 parameters");
    Result<FourCC> type = GetImageTypeParameter(parms, 1);
    if (!type)
        return type.status();
    // Stored before the image is opened, so the settings persist even when opening or converting
    // fails. A 2-parameter call uses whatever an earlier 11-parameter call stored.
    if (count == 11)
        images::CurrentConversionSettings() = ReadSettings(parms);
    // Parameter 0 is the image container; the type at index 1 is checked before it is opened.
    Result<bodies::OpenedImage> image = bodies::OpenImageParameter(files::ParameterAt(parms, 0).get());
    if (!image)
        return image.status();
    return bodies::AnswerStreams(result, images::ConvertImage(image->importer, *type,
                                                              images::CurrentConversionSettings(),
                                                              bodies::CurrentPreviewSettings()));
}

} // namespace vell::bodies::work
