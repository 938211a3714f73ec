// Vell_SoundFormatDialog: the settings dialog of a format's exporter, answered with the settings text
// "<hex>...</hex>" that Vell_ConvertSound takes; an empty text on failure or cancel.
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "media/bodies/boundary_bodies.h"
#include "media/sound/sound_formats.h"

namespace vell::bodies::work {
namespace {

// Brings the agent to the front for the dialog and gives the front back when it ends.
class FrontForDialog {
public:
    FrontForDialog() { BringAgentToFront(); }
    ~FrontForDialog() { RestoreFrontApplication(); }
    FrontForDialog(const FrontForDialog&) = delete;
    FrontForDialog& operator=(const FrontForDialog&) = delete;
};

} // namespace

Result<std::string> Vell_SoundFormatDialog(const std::string& format) {
    FrontForDialog front;
    return sound::SoundFormatDialog(format);
}

} // namespace vell::bodies::work
