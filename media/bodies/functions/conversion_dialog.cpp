// Vell_ConversionDialog ( imageType ): the settings dialog of the exporter of that type, answered as its
// settings text (also when cancelled).
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "core/handlers/result_text.h"
#include "files/handler_support.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/image_parameters.h"
#include "media/images/image_dialogs.h"

namespace vell::bodies {

int16_t Vell_ConversionDialog(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    BringAgentToFront();
    Result<FourCC> type = GetImageTypeParameter(parms, 0);
    Result<std::string> settings = type ? images::RunExportSettingsDialog(*type) : type.status();
    if (settings)
        SetResultText(settings->c_str(), kNativeEncoding);
    else
        SetErrorResult(settings.status());
    FinishWithResultText(result);
    RestoreFrontApplication();
    return 0;
}

} // namespace vell::bodies
