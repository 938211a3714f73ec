// Vell_RecordSoundFormatDialog ( {configuration} ): the recording configuration text the user chooses in
// the recorder's settings dialog, shown on the given text; an empty text when the dialog fails or is
// cancelled.
#include "core/handlers/parameters.h"
#include "core/shared/error_record.h"
#include "hostapi/host.h"
#include "media/bodies/bodies.h"
#include "media/recording_functions/recording_functions.h"

#include <optional>

namespace vell::bodies {
namespace {

void SetResultText(HostData* result, const std::string& text) {
    host::Locale locale(kLocaleCurrent);
    host::DataRef(result).SetAsText(text, locale);
}

} // namespace

int16_t Vell_RecordSoundFormatDialog(int16_t, const HostExprEnv*, const HostDataVect* parms,
                                     HostData* result) {
    KVSError& error = BeginErrorContext("Vell_RecordSoundFormatDialog");
    std::optional<std::string> configuration;
    if (ParameterCount(parms) >= 1 && host::ConstDataVectRef(parms).At(0).GetNativeType() == kNativeText) {
        Result<std::string> text = GetTextParameter(parms, 0);
        if (text) {
            configuration = std::move(*text);
        } else {
            error.AssignCode(text.code());
            error.AppendMessage(recording::kParameter1NotText);
        }
    }
    Result<std::string> chosen = recording::RecordingFormatDialog(configuration);
    if (chosen) {
        BeginErrorContext("Vell_RecordSoundFormatDialog"); // the dialog ran: nothing failed
        SetResultText(result, *chosen);
        return 0;
    }
    RecordFailure(error, chosen.status());
    SetResultText(result, "");
    return 0;
}

} // namespace vell::bodies
