// Making a new sound from one or two: a time range cut out, two sounds one after the other, two sounds
// at the same time. Each writes a new 16-bit stereo 44100 Hz WAVE file in the temporary-items folder and
// answers its path; the file stays after the call (the result container refers to it).
#pragma once

#include <cstdint>
#include <string>

#include "media/framework/movie.h"

namespace vell::sound {

// [start, end) of the sound, both 16.16 seconds. An end before the start gives -2014.
Result<std::string> ExtractSound(const media::Movie& sound, int32_t fixedStart, int32_t fixedEnd);
// The first sound, then the second.
Result<std::string> AppendSounds(const media::Movie& first, const media::Movie& second);
// Both sounds from time 0, mixed; as long as the longer one.
Result<std::string> MixSounds(const media::Movie& first, const media::Movie& second);

} // namespace vell::sound
