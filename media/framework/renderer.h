// The one renderer: mixes the enabled sound tracks of a movie over a time range into interleaved signed
// 16-bit frames of a chosen rate and channel count. Extraction, export, conversion and playback all use
// it.
//
// Arithmetic (chosen once, pinned by tests):
// - Samples are taken to float in [-1, 1): 16-bit x / 32768, 8-bit (x - 128) / 128, 24- and 32-bit
//   likewise by their full scale; the result is x * 32768 rounded to nearest, saturated to 16 bits, so
//   a 16-bit source at the output's rate and channel count comes out unchanged.
// - Channels: mono to N copies the channel to each; N to mono is the mean of all channels; more than 2
//   to 2 is the standard downmix (ChannelMap: the centre and the surrounds reach the sides, the LFE is
//   left out); otherwise channel k takes source channel k, missing ones silent.
// - Rates: libswresample's default filter when the media's rate differs from the output's.
// - Edits play at rate 1: an edit's rate is kept in the model and in files, not rendered.
// - Gain of a track: track volume x movie volume (8.8 each), times the volume its tween track sends
//   while that track's tween runs (and the last value it sent after it). Tracks sum and the sum
//   saturates.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "media/framework/movie.h"

namespace vell::media {

struct RenderFormat {
    uint32_t sampleRate = 44100;
    uint16_t channels = 2;
};

class Renderer {
public:
    // Renders [start, end) of the movie (movie units); end beyond the movie's duration stops at it.
    static Result<std::unique_ptr<Renderer>> Create(const Movie& movie, RenderFormat format, TimeValue start,
                                                    TimeValue end);
    virtual ~Renderer() = default;

    // Fills up to out.size() / channels frames; answers the frames written, 0 at the end.
    virtual Result<size_t> Render(std::span<int16_t> out) = 0;
    // Frames of the whole range at the output rate and speed 1.
    virtual uint64_t TotalFrames() const = 0;
    // Playback speed: the movie's time advances `speed` seconds per second of output (resampled, as a
    // tape played faster). A speed that is not a positive number, or one the resampler cannot take (a
    // rate of input far beyond any sound's), fails with -50 and keeps the speed as it was.
    virtual Status SetSpeed(double speed) = 0;
};

// Renders a whole range into memory.
Result<std::vector<int16_t>> RenderAll(const Movie& movie, RenderFormat format, TimeValue start,
                                       TimeValue end);

} // namespace vell::media
