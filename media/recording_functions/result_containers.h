// The two forms in which a recording reaches the host's result: a container that refers to the recorded
// file, and a container that holds the recorded sound.
#pragma once

#include "base/status.h"
#include "hostapi/types.h"
#include "media/framework/movie.h"

#include <string>

namespace vell::recording::functions {

// The result := a container that stores the file by reference (kind "movie"). Nothing is set on failure.
Status SetResultMovieReference(HostData* result, const std::string& path);

// The result := a container with one 'snd ' stream holding the sound's bytes.
Status SetResultSoundContainer(HostData* result, const media::Bytes& sound);

} // namespace vell::recording::functions
