// The conversions the editing operations share: a movie's sound as a 16-bit stereo 44100 Hz WAVE file,
// as 8-bit mono 44100 Hz samples, as uncompressed PCM; a time range copied out of a sound; the silent
// movie mixing starts from; and the file a result container refers to.
#pragma once

#include <cstdint>
#include <string>

#include "media/framework/movie.h"
#include "media/sound/movie_holder.h"

namespace vell::sound {

// Writes the movie's sound (all enabled sound tracks mixed) as a WAVE file: "RIFF", "WAVE", a 16-byte
// "fmt " chunk (PCM, 2 channels, 44100 Hz, 16 bits), "data". The file appears complete or not at all: a
// failed write is reported and leaves no file; a sound longer than the format can hold gives -50.
Status ExportMovieAudioAsWave(const media::Movie& movie, const std::string& path);

// Leaves a sound whose first sound track is 'raw ', 'sowt' or 'twos' alone; any other is written to a
// temporary WAVE file that replaces the holder's movie (and is deleted when the holder is released).
// -2009 without a sound track, -2008 without a media.
Status EnsurePcmSound(MovieHolder& holder);

// The first enabled sound track as 8-bit unsigned mono 44100 Hz samples (16-bit sample >> 8, + 128).
// -2009 without a sound track.
Result<media::Bytes> ConvertSoundTrack(const media::Movie& movie);

// The first enabled sound track as a container's 'snd ' stream: 8-bit mono 44100 Hz samples behind a
// format-1 header. -2009 without a sound track.
Result<media::Bytes> SoundResourceOf(const media::Movie& movie);

// A new movie of [start, start + duration) of the movie, both 16.16 seconds. -2009 without a sound
// track; a negative duration gives -2014.
Result<media::Movie> CopyMovieSelectionRange(const media::Movie& movie, int32_t fixedStart,
                                             int32_t fixedDuration);

// One frame of 16-bit stereo 44100 Hz silence in a track of volume 1.0: the movie that mixing starts from.
media::Movie BuildSilentBaseMovie();

// The path a result container refers to for a sound result: the movie's file, or its "_ref.mov"
// reference movie when the "lmworkaround" setting is on.
Result<std::string> ResultReferencePath(const media::Movie& movie, bool referenceMovieWorkaround);
// The same for a result file the operations wrote.
Result<std::string> ResultReferencePath(const std::string& file, bool referenceMovieWorkaround);

} // namespace vell::sound
