// Vell_ConversionDialog ( imageType ): the settings dialog of the exporter of that type, answered as its
// settings text (also when cancelled).
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "media/bodies/boundary_bodies.h"
#include "media/images/image_dialogs.h"

namespace vell::bodies::work {

ResultAnswer<std::string> Vell_ConversionDialog(FourCC type) {
    BringAgentToFront();
    Result<std::string> settings = images::RunExportSettingsDialog(type);
    RestoreFrontApplication();
    return settings;
}

} // namespace vell::bodies::work
