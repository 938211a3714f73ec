// Vell_ListSoundOutputFormats: one line per exporter that writes sound, "%8.8X|code|name|information",
// joined by carriage returns.
#include "media/bodies/boundary_bodies.h"
#include "media/sound/sound_formats.h"

namespace vell::bodies::work {

Result<std::string> Vell_ListSoundOutputFormats() {
    return sound::SoundOutputFormatsList();
}

} // namespace vell::bodies::work
