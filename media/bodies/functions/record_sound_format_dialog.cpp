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
Result<std::string> Vell_RecordSoundFormatDialog(std::optional<host::ConstDataRef> given) {
    std::optional<std::string> configuration;
    if (given && given->GetNativeType() == kNativeText)
        configuration = given->GetAsText().ToUTF8();
    return recording::functions::RecordingFormatDialog(configuration);
}

} // namespace vell::bodies::work
