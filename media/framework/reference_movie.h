// Reference movies: a small movie file beside a sound ("<name>_ref.mov") whose sound track refers to
// the sound's own file, with a text track that reads "This file has no preview". Opening such a movie
// with the preview source leads back to the sound it refers to.
#pragma once

#include <string>

#include "media/framework/movie.h"

namespace vell::media {

inline constexpr char kNoPreviewText[] = "This file has no preview";

// Makes the reference movie of the movie file at `path` and answers its path. The folder is the file's
// own when it is writable, else the temporary-items folder (-10000 when neither is). An existing item of
// that name is replaced only when it is a reference movie this system made; any other item is kept and
// a free name "<name>_ref-<n>.mov" is taken instead. -1407 when the file's folder is missing.
Result<std::string> MakeReferenceMovie(const std::string& path);

// Whether the movie is a reference movie: its first enabled text track's first sample holds a 16-bit
// length 24 followed by "This file has no preview".
bool IsPreviewReferenceMovie(const Movie& movie);
// The movie a reference movie's first enabled sound track refers to (-2009 no sound track, -2008 no
// media); the movie itself when the track's data is in the movie's own file.
Result<Movie> OpenPreviewedSound(const Movie& movie);

} // namespace vell::media
