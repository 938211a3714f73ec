// The importer of every format our own code does not read: FFmpeg demuxes the file (or bytes). The best
// audio stream becomes a sound track whose samples are the stream's packets, copied into memory; the best
// video stream (not a cover picture) a video track that describes its frames (codec type, size, depth,
// each frame's size and duration) without holding their bytes.
#pragma once

#include <memory>
#include <string>

#include "media/framework/movie.h"

namespace vell::media {

// The importer subtype FFmpeg's demuxer name stands for ('MP3 ', 'adts', 'flac', 'ULAW', 'OGG ',
// 'caff', 'WAVE', 'AIFF', 'mpg4'); 'ffmp' for others.
//
// A file is read through the descriptor the caller opened (and found to be a regular file), never opened
// again by FFmpeg; its path names the movie's file and gives FFmpeg's probe the extension.
Result<Movie> ImportFileWithFfmpeg(int fd, const std::string& path);
Result<Movie> ImportBytesWithFfmpeg(std::shared_ptr<const Bytes> bytes, const std::string& name);

} // namespace vell::media
