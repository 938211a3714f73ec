// The sound information report: the importer's format, then for every sound track its volume, duration
// and dates, its media's duration, dates, language and quality, and each sample description's format,
// channels, sample size, rate and bit rate. Lines end with CR; the report is cut at 16383 bytes.
#pragma once

#include <string>

#include "media/framework/movie.h"

namespace vell::sound {

// -2053 for a movie no importer opened; -2055 without a sound track.
Result<std::string> SoundInfoReport(const media::Movie& movie);

} // namespace vell::sound
