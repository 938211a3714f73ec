// The sound parameter of the sound functions: a path text, a container that holds the sound itself (a
// 'snd ' resource or the bytes of a sound file), or a container that refers to a file, opened as a movie.
#pragma once

#include "base/fourcc.h"
#include "base/status.h"
#include "core/handlers/parameters.h"
#include "hostapi/types.h"
#include "media/sound/movie_holder.h"

#include <cstdint>
#include <string_view>

namespace vell::bodies {

// Opens parameter `index` as a movie into the holder (which releases what it held). With
// usePreviewSource a reference movie gives way to the sound it refers to. -50 for an index beyond the
// parameters, an empty container or a parameter of another kind; -43 for a container without a media
// stream; the path's or the importer's status otherwise. A reference container whose text names no
// file answers 0 and leaves the holder empty.
Status GetParameterAsMovie(const HostDataVect* parms, uint32_t index, sound::MovieHolder& holder,
                           bool usePreviewSource);

// A body's sound parameter: GetParameterAsMovie with the preview source. A failure, and a load that gives
// no movie (-50), carry the sentence "Could not get parameter #<index + 1> as sound.".
Status LoadSoundParameter(const HostDataVect* parms, uint32_t index, sound::MovieHolder& holder);

// A body's movie parameter: GetParameterAsMovie with the preview source. A failure carries its code's text
// and the sentence "Could not get parameter #<index + 1> as <noun>." (the cause's own message left out); a
// load that gives no movie fails with -50 and "The container in argument #<index + 1> seems to be empty.".
Status LoadMovieParameter(const HostDataVect* parms, uint32_t index, std::string_view noun,
                          sound::MovieHolder& holder);

// Parameter `index` as a time (with `allowSign`, a leading "-" is kept as the negative flag); a failure
// carries the sentence "Could not get parameter #<index + 1> as time.".
Result<ParameterTime> LoadTimeParameter(const HostDataVect* parms, uint32_t index, bool allowSign);

// The movie of a container's stream: a 'snd ' resource (big-endian or native), or a sound file's bytes,
// which the importer recognises by their content and the name of the container's "FNAM" stream.
Result<media::Movie> ParseSoundContainer(const HostBinaryData* binaryData, FourCC streamType, int32_t index);

} // namespace vell::bodies
