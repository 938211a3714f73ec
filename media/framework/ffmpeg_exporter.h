// The exporters whose formats FFmpeg encodes: MP3, MPEG-4 audio (AAC), FLAC, Sun audio (mu-law) and
// Core Audio files.
#pragma once

#include <vector>

#include "media/framework/exporters.h"

namespace vell::media {

const std::vector<const Exporter*>& FfmpegExporters();

} // namespace vell::media
