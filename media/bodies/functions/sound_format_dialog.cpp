// Vell_SoundFormatDialog: the settings dialog of a format's exporter, answered with the settings text
// "<hex>...</hex>" that Vell_ConvertSound takes; an empty text on failure or cancel.
#include "core/alerts/foreground.h"
#include "core/handlers/parameters.h"
#include "core/shared/error_record.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_formats.h"
#include "media/sound/step_status.h"

namespace vell::bodies {
namespace {

// Brings the agent to the front for the dialog and gives the front back when it ends.
class FrontForDialog {
public:
    FrontForDialog() { BringAgentToFront(); }
    ~FrontForDialog() { RestoreFrontApplication(); }
    FrontForDialog(const FrontForDialog&) = delete;
    FrontForDialog& operator=(const FrontForDialog&) = delete;
};

Result<std::string> SettingsText(const HostDataVect* parms) {
    if (ParameterCount(parms) != 1)
        return Status(err::kParamError, "This function requires exactly 1 parameter.");
    Result<std::string> format = GetTextParameter(parms, 0);
    if (!format)
        return sound::StepFailed(format.status(), "Could not get parameter #1 as text.");
    return sound::SoundFormatDialog(*format);
}

} // namespace

int16_t Vell_SoundFormatDialog(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    KVSError& record = BeginErrorContext("Vell_SoundFormatDialog");
    FrontForDialog front;
    Result<std::string> text = SettingsText(parms);
    if (!text)
        RecordFailure(record, text.status());
    SetTextResult(result, text ? *text : std::string());
    return 0;
}

} // namespace vell::bodies
