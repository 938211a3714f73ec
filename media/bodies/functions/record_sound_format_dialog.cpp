// Vell_RecordSoundFormatDialog ( {configuration} ): the recording configuration text the user chooses in
// the recorder's settings dialog, shown on the given text; an empty text when the dialog fails or is
// cancelled.
#include "core/handlers/parameters.h"
#include "hostapi/host.h"
#include "media/bodies/boundary_bodies.h"
#include "media/recording_functions/recording_functions.h"

#include <optional>

namespace vell::bodies::work {

// A configuration text that cannot be read leaves the dialog at its defaults.
Result<std::string> Vell_RecordSoundFormatDialog(const HostDataVect* parms) {
    std::optional<std::string> configuration;
    if (ParameterCount(parms) >= 1 && host::ConstDataVectRef(parms).At(0).GetNativeType() == kNativeText) {
        if (Result<std::string> text = GetTextParameter(parms, 0))
            configuration = std::move(*text);
    }
    return recording::functions::RecordingFormatDialog(configuration);
}

} // namespace vell::bodies::work
