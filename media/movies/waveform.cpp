#include "media/movies/waveform.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "media/framework/renderer.h"
#include "media/framework/sound_formats.h"
#include "media/sound/sound_conversion.h"
#include "media/sound/step_status.h"

namespace vell::movies {
namespace {

using media::Movie;
using media::TimeScale;
using media::TimeValue;
using media::Track;

constexpr char kDisplayFailed[] = "Could not display waveform.";
constexpr size_t kBlockFrames = 16384;

// 0.1 s and 0.2 s in 16.16 seconds: the margin kept on each side of a cut-out range.
constexpr int32_t kMargin = 6553;
constexpr int32_t kBothMargins = 13107;

// The sound as it is drawn: what the renderer renders, at which rate and channels, on which timeline.
struct WaveformSound {
    Movie movie;
    media::RenderFormat format;
    FourCC sampleFormat;
    TimeScale timeScale = 0; // of the drawn track's timeline
    TimeValue duration = 0;  // of the drawn track
};

bool IsPlainPcm(FourCC format) {
    return format == media::kFormatRaw || format == media::kFormatSowt || format == media::kFormatTwos;
}

// The movie's sound track number `number` (1-based among the tracks of sound media) alone, at volume
// 1.0 and without the volume another track sends it, so that its own samples come out.
Result<WaveformSound> SingleTrack(const Movie& movie, int32_t number) {
    const Track* found = nullptr;
    int32_t count = 0;
    for (const Track& track : movie.tracks) {
        if (track.IsAudible() && ++count == number) {
            found = &track;
            break;
        }
    }
    if (!found)
        return Status(err::kTrackNotInMovie);
    if (found->media->descriptions.empty())
        return Status(err::kInvalidSoundMedia);
    const media::SampleDescription& d = found->media->descriptions.front();
    // The track is rendered at its own rate: a rate no sound has would make the frames endless.
    if (!media::IsPlausibleSampleRate(d.sampleRate))
        return Status(err::kInvalidSoundMedia);
    WaveformSound sound;
    sound.movie.timeScale = movie.timeScale;
    Track& alone = sound.movie.tracks.emplace_back(*found);
    alone.enabled = true;
    alone.volume = 0x100;
    alone.inputMap.clear();
    alone.references.clear();
    sound.format = {uint32_t(std::max(1L, std::lround(d.sampleRate))), d.channels};
    sound.sampleFormat = d.format;
    sound.timeScale = movie.timeScale;
    sound.duration = found->Duration();
    return sound;
}

// The movie's enabled sound tracks mixed into 16-bit stereo 44100 Hz: one sound track of its own.
Result<WaveformSound> ConvertedSound(const Movie& movie, int32_t number) {
    if (number != 1)
        return Status(err::kTrackNotInMovie);
    constexpr TimeScale kRate = 44100;
    WaveformSound sound;
    sound.movie = movie;
    sound.format = {kRate, 2};
    sound.sampleFormat = media::kFormatSowt;
    sound.timeScale = kRate;
    sound.duration = media::Rescale(movie.Duration(), movie.timeScale, kRate);
    return sound;
}

// Whether the movie's sound is drawn as it is or converted first; -2009 without a sound track, -2008
// without a description.
Result<bool> NeedsConversion(const Movie& movie) {
    const Track* first = movie.FirstSoundTrack();
    if (!first)
        return Status(err::kInvalidSoundTrack);
    if (first->media->descriptions.empty())
        return Status(err::kInvalidSoundMedia);
    return !IsPlainPcm(first->media->descriptions.front().format);
}

// One drawn channel's band and the state of its curve.
struct Band {
    uint16_t channel = 0; // in the rendered frames
    int64_t top = 0;
    int64_t bottom = 0;
    int64_t yRange = 0;
    int64_t penX = 0;
    int64_t penY = 0;
    int64_t lastX = 0;
    int64_t columnMin = 0;
    int64_t columnMax = 0;

    // The row of a sample: positive samples above the middle.
    int64_t Row(int16_t sample) const { return top + ((32768 - int64_t(sample)) * yRange >> 16); }
};

void LineFromPen(IPixelBuffer& pixels, Band& band, int64_t x, int64_t y) {
    pixels.MoveTo(int32_t(band.penX), int32_t(band.penY));
    pixels.LineTo(int32_t(x), int32_t(y));
}

// Draws the curves of the bands from `frames` frames of the renderer, `pixels` wide.
Status DrawCurves(media::Renderer& renderer, uint64_t frames, uint16_t channels, int64_t width,
                  std::vector<Band>& bands, IPixelBuffer& pixels) {
    // Frame i (from 0) lies at x = (i + 1) * width / frames; `numerator` keeps that fraction exactly.
    const bool joinFrames = 2 * uint64_t(width) >= frames;
    std::vector<int16_t> block(kBlockFrames * channels);
    uint64_t frame = 0;
    uint64_t numerator = 0;
    int64_t x = 0;
    while (frame < frames) {
        Result<size_t> made = renderer.Render(block);
        if (!made)
            return made.status();
        if (*made == 0)
            break;
        const size_t n = size_t(std::min<uint64_t>(*made, frames - frame));
        if (frame == 0) {
            for (Band& band : bands) {
                band.penX = 0;
                band.penY = band.Row(block[band.channel]);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            numerator += uint64_t(width);
            const int64_t advance = int64_t(numerator / frames);
            numerator -= uint64_t(advance) * frames;
            x += advance;
            const int16_t* sample = block.data() + i * channels;
            for (Band& band : bands) {
                const int64_t y = band.Row(sample[band.channel]);
                if (joinFrames) {
                    LineFromPen(pixels, band, x, y);
                    band.penX = x;
                    band.penY = y;
                } else if (x > band.lastX) {
                    // The frame begins a new column: join it to the last, then draw the last column's range.
                    LineFromPen(pixels, band, band.lastX + 1, y);
                    pixels.MoveTo(int32_t(band.lastX), int32_t(band.columnMin));
                    pixels.LineTo(int32_t(band.lastX), int32_t(band.columnMax));
                    band.columnMin = band.columnMax = y;
                    ++band.lastX;
                    band.penX = band.lastX;
                    band.penY = y;
                } else {
                    band.columnMin = std::min(band.columnMin, y);
                    band.columnMax = std::max(band.columnMax, y);
                    band.penX = band.lastX;
                    band.penY = y;
                }
            }
        }
        frame += n;
    }
    return Status::Ok();
}

// Makes the picture and draws the rendered frames on it.
Status RenderWaveform(media::Renderer& renderer, uint64_t frames, const WaveformSound& sound,
                      WaveformRequest& request) {
    const uint16_t channels = sound.format.channels;
    if (request.channel != kAllChannels && (request.channel < 0 || request.channel >= channels)) {
        request.pixelBuffer.reset();
        return Status(err::kBadSoundChannel);
    }
    const int64_t drawn = request.channel == kAllChannels ? channels : 1;
    const int64_t bandHeight = (int64_t(request.height) - kWaveformBandGap) / drawn;
    if (bandHeight < kWaveformBandGap)
        return Status(err::kParamError, "The picture is too low for its bands.");
    if (sound.sampleFormat == media::kFormatRaw)
        return Status(err::kNotImplemented);
    VELL_RETURN_IF_ERROR(
        CreatePixelBuffer(uint32_t(request.width), uint32_t(request.height), &request.pixelBuffer));
    IPixelBuffer& pixels = *request.pixelBuffer;
    std::vector<Band> bands;
    for (int64_t k = 0; k < drawn; ++k) {
        Band band;
        band.channel = uint16_t(request.channel == kAllChannels ? k : request.channel);
        band.top = k * bandHeight + kWaveformBandGap;
        band.bottom = k * bandHeight + bandHeight;
        band.yRange = bandHeight - kWaveformBandGap;
        band.columnMin = band.bottom;
        band.columnMax = band.top;
        pixels.SetPenColor(request.background[0], request.background[1], request.background[2]);
        pixels.FillRect(0, int32_t(band.top), request.width - 1, int32_t(band.bottom));
        bands.push_back(band);
    }
    pixels.SetPenColor(request.foreground[0], request.foreground[1], request.foreground[2]);
    if (frames == 0)
        return Status::Ok(); // nothing to draw: the bands stay empty
    const Status drawnCurves = DrawCurves(renderer, frames, channels, request.width, bands, pixels);
    if (!drawnCurves)
        request.pixelBuffer.reset();
    return drawnCurves;
}

// Finds the track, bounds the range and draws it.
Status DisplayWaveform(const Movie& movie, bool converted, WaveformRequest& request) {
    Result<WaveformSound> sound =
        converted ? ConvertedSound(movie, request.track) : SingleTrack(movie, request.track);
    if (!sound)
        return sound.status();
    const double scale = sound->timeScale;
    if (request.startSeconds * scale > double(sound->duration))
        return Status(err::kStartAfterTrackEnd);
    if (request.endSeconds == 0 || request.endSeconds * scale > double(sound->duration))
        request.endSeconds = double(sound->duration) / scale;
    // The range on the timeline of the movie that is rendered.
    const double renderedScale = sound->movie.timeScale;
    const auto start = TimeValue(request.startSeconds * renderedScale);
    const auto end = TimeValue(request.endSeconds * renderedScale);
    Result<std::unique_ptr<media::Renderer>> renderer =
        media::Renderer::Create(sound->movie, sound->format, start, std::max(start, end));
    if (!renderer)
        return renderer.status();
    return RenderWaveform(**renderer, (*renderer)->TotalFrames(), *sound, request);
}

} // namespace

Status CheckWaveformSize(int32_t width, int32_t height) {
    if (width < 1 || width > kMaxWaveformSide || height < kMinWaveformHeight || height > kMaxWaveformSide)
        return Status(err::kParamError,
                      "The picture's size is out of range: the width must lie between 1 and " +
                          std::to_string(kMaxWaveformSide) + " pixels, the height between " +
                          std::to_string(kMinWaveformHeight) + " and " + std::to_string(kMaxWaveformSide) +
                          ".");
    if (PixelBufferRowBytes(uint32_t(width)) * uint64_t(height) > kMaxPixelBufferBytes)
        return Status(err::kParamError, "The picture is too large: it may have at most " +
                                            std::to_string(kMaxPixelBufferBytes / 4) + " pixels.");
    return Status::Ok();
}

Status DrawWaveform(const Movie& movie, int32_t fixedStart, int32_t fixedEnd, WaveformRequest& request) {
    request.pixelBuffer.reset();
    if (Status size = CheckWaveformSize(request.width, request.height); !size)
        return sound::StepFailed(size, kDisplayFailed);
    int32_t start = std::max(fixedStart, 0);
    int32_t end = std::max(fixedEnd, 0);
    if (start > end)
        std::swap(start, end);
    const Movie* drawn = &movie;
    Movie clip;
    request.startSeconds = 0;
    request.endSeconds = 0;
    if (end != 0) {
        const int32_t clipStart = start > kMargin ? start - kMargin : start;
        const int32_t clipLength = int32_t(std::min<int64_t>(int64_t(end) - start + kBothMargins, INT32_MAX));
        Result<Movie> copy = sound::CopyMovieSelectionRange(movie, clipStart, clipLength);
        if (!copy)
            return sound::StepFailed(copy.status(), "Could not extract movie selection.");
        clip = std::move(*copy);
        drawn = &clip;
        request.startSeconds = start > kMargin ? 0.1 : 0;
        request.endSeconds = double(end - start) / media::kFixedOne + request.startSeconds;
    }
    Result<bool> converted = NeedsConversion(*drawn);
    if (!converted)
        return sound::StepFailed(converted.status(), "Could not convert sound.");
    if (Status shown = DisplayWaveform(*drawn, *converted, request); !shown)
        return sound::StepFailed(shown, kDisplayFailed);
    return Status::Ok();
}

} // namespace vell::movies
