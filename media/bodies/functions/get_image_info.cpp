// Vell_GetImageInfo ( container ): the ten-row report of an image.
#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "files/handler_support.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_information.h"

namespace vell::bodies {

int16_t Vell_GetImageInfo(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    Result<media::OpenedImage> image = media::OpenOnlyImageParameter(parms);
    if (!image)
        return media::FailWith(result, image.status());
    Result<std::string> report = images::ImageInformationText(image->importer);
    if (!report)
        return media::FailWith(result, report.status());
    SetResultText(report->c_str(), kNativeEncoding);
    return FinishWithResultText(result);
}

} // namespace vell::bodies
