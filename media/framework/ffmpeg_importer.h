// The importer of every format our own code does not read: FFmpeg demuxes the file (or bytes), and the
// first audio stream becomes a sound track whose samples are the stream's packets, copied into memory.
#pragma once

#include <memory>
#include <string>

#include "media/framework/movie.h"

namespace vell::media {

// The importer subtype FFmpeg's demuxer name stands for ('MP3 ', 'adts', 'flac', 'ULAW', 'OGG ',
// 'caff', 'WAVE', 'AIFF', 'mpg4'); 'ffmp' for others.
Result<Movie> ImportWithFfmpeg(const std::string& path, std::shared_ptr<const Bytes> bytes,
                               const std::string& name);

} // namespace vell::media
