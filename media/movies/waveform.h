// The waveform drawing: one sound track of a movie, all its channels or one, over the whole sound or a
// time range, drawn into a pixel buffer in two colours.
//
// The picture starts white. Each drawn channel k has a band of bandHeight = (height - 20) / (number of
// drawn channels) rows: rows k * bandHeight to k * bandHeight + 19 stay white, rows k * bandHeight + 20
// to k * bandHeight + bandHeight take the background colour, and the curve is drawn on them in the
// foreground colour over bandHeight - 20 rows, positive samples above the middle. With at most two
// frames per pixel column the frames are joined by lines; with more, each column shows the range of its
// frames as a vertical line, joined to the next column.
//
// The sound drawn is the track's own frames when the movie's first sound track holds 8- or 16-bit PCM
// ('raw ', 'twos', 'sowt'); otherwise the movie's enabled sound tracks mixed into 16-bit stereo at
// 44100 Hz (one sound track), as a conversion to a WAVE file would make it. Frames stream through the
// renderer block by block, so memory stays bounded whatever the length.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "media/framework/movie.h"
#include "media/movies/pixel_buffer.h"
#include "media/movies/track_channel_text.h"

namespace vell::movies {

using Rgb = std::array<uint8_t, 3>;
inline constexpr Rgb kDefaultWaveformForeground{0, 240, 0};
inline constexpr Rgb kDefaultWaveformBackground{0, 0, 0};

// The sides a picture may have (a JPEG picture's sides are at most 65500 pixels); each band needs at
// least kWaveformBandGap rows. The picture's pixels must also fit one drawing surface
// (kMaxPixelBufferBytes).
inline constexpr int32_t kMaxWaveformSide = 65500;
inline constexpr int32_t kWaveformBandGap = 20;
inline constexpr int32_t kMinWaveformHeight = 2 * kWaveformBandGap;

struct WaveformRequest {
    int32_t track = 1; // 1-based among the movie's sound tracks
    int32_t channel = kAllChannels;
    double startSeconds = 0; // of the (possibly cut out) sound
    double endSeconds = 0;   // 0: to the end of the track
    int32_t width = 0;
    int32_t height = 0;
    Rgb foreground = kDefaultWaveformForeground;
    Rgb background = kDefaultWaveformBackground;
    std::unique_ptr<IPixelBuffer> pixelBuffer; // the drawn picture
};

// -50 unless 1 <= width <= 65500 and 40 <= height <= 65500 and the surface holds the pixels; the
// message says which limit the size passes.
Status CheckWaveformSize(int32_t width, int32_t height);

// Draws [fixedStart, fixedEnd) of the movie's sound (16.16 seconds; negative times count as 0, the two
// are swapped when the start lies after the end, and an end of 0 draws to the end) into
// request.pixelBuffer. A range is cut out of the movie with 0.1 s to spare on each side before it is
// drawn. Failures carry the sentence of their step:
// - "Could not display waveform." -50 for sides out of range or bands under 20 rows; -2030 for a track
//   number that names no sound track; -5246 for a start after the track's end; -205 for a channel the
//   sound does not have; -4 for 8-bit unsigned samples ('raw '); the renderer's failures;
// - "Could not extract movie selection." (-2009 without a sound track) for a range;
// - "Could not convert sound." (-2009, -2008) when the sound must be converted.
Status DrawWaveform(const media::Movie& movie, int32_t fixedStart, int32_t fixedEnd,
                    WaveformRequest& request);

} // namespace vell::movies
