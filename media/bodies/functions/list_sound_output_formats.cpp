// Vell_ListSoundOutputFormats: one line per exporter that writes sound, "%8.8X|code|name|information",
// joined by carriage returns.
#include "core/shared/error_record.h"
#include "media/bodies/bodies.h"
#include "media/bodies/functions/sound_results.h"
#include "media/sound/sound_formats.h"

namespace vell::bodies {

int16_t Vell_ListSoundOutputFormats(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    BeginErrorContext("Vell_ListSoundOutputFormats");
    SetTextResult(result, sound::SoundOutputFormatsList());
    return 0;
}

} // namespace vell::bodies
