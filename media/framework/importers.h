// Opening movies: from a file, from bytes in memory (a container's stream, named by the file name it
// came with) or from a 'snd ' resource. The importer is chosen by content first, then by the name's
// extension; its subtype is kept on the movie. Our own code reads the movie format, WAVE, AIFF/AIFC and
// 'snd '; every other format goes through FFmpeg.
//
// Importer subtypes: 'MooV' movie, 'M4A ' MPEG-4 audio, 'mpg4' MPEG-4, 'WAVE', 'AIFF', 'AIFC', 'sfil'
// ('snd ' resource), 'MP3 ', 'adts' (AAC stream), 'flac', 'ULAW' (Sun audio), 'OGG ', 'caff'.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "media/framework/movie.h"

namespace vell::media {

// Refuses inputs above this size when they are read whole into memory.
inline constexpr uint64_t kMaxInMemoryMediaBytes = 1ull << 31;

Result<Movie> OpenMovieFile(const std::string& path);
// A movie over bytes in memory; `name` (a file name, may be empty) helps choose the importer.
Result<Movie> OpenMovieFromBytes(std::shared_ptr<const Bytes> bytes, const std::string& name);

// The importer subtype that would open these bytes of a file of that name; empty when none would.
FourCC SniffImporter(std::span<const uint8_t> head, const std::string& name);

} // namespace vell::media
