/*
 * Renders a movie's audible tracks over a time range into interleaved 16-bit samples of a chosen
 * rate and channel count. Renderer::Create clamps the range and builds a MovieRenderer. That class
 * makes one TrackRenderer per enabled audible track, which maps its edits to stretches of output
 * frames, reads through TrackStream, maps channels, resamples with libswresample when rates differ
 * and applies volume, movie volume and an optional tween. Each Render call continues from
 * position_: a lone full-gain track is copied straight to 16 bits, and otherwise every track is
 * summed in float. A speed other than 1 feeds the summed frames through a second resampler.
 */
#include "media/framework/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/byte_order.h"
#include "media/framework/atom_container.h"
#include "media/framework/ffmpeg_library.h"
#include "media/framework/media_data.h"
#include "media/framework/track_stream.h"

namespace vell::media {
namespace {

// Largest number of frames mixed, copied or fed to a resampler in one pass, which bounds the
// scratch buffers.
constexpr size_t kFeedFrames = 16384;

struct SwrDeleter {
    // swr_free takes the pointer's address and nulls it, so the deleter passes a local copy.
    void operator()(SwrContext* c) const { ffmpeg::swr_free(&c); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// A float interleaved resampler of one channel count.
Result<SwrPtr> MakeResampler(uint16_t channels, int inRate, int outRate) {
    VELL_RETURN_IF_ERROR(LoadFfmpeg());
    AVChannelLayout layout;
    // Input and output use the same layout, so only the rate changes; channel mapping happens
    // before this.
    ffmpeg::av_channel_layout_default(&layout, channels);
    SwrContext* raw = nullptr;
    if (ffmpeg::swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, outRate, &layout, AV_SAMPLE_FMT_FLT,
                                    inRate, 0, nullptr) < 0 ||
        ffmpeg::swr_init(raw) < 0) {
        // swr_alloc_set_opts2 may have allocated a context even when it or swr_init fails, so it
        // is freed here.
        ffmpeg::swr_free(&raw);
        return Status(err::kInternalMediaError, "The resampler could not be set up.");
    }
    return SwrPtr(raw);
}

// Resamples `in` (interleaved frames) and appends to `out`; with `in` empty, flushes.
Status Resample(SwrContext* swr, const std::vector<float>& in, uint16_t channels, std::vector<float>& out) {
    // inFrames is 0 when `in` is empty, and that is the flush case.
    const int inFrames = int(in.size() / channels);
    // swr_get_out_samples bounds the output, including samples still buffered inside the
    // resampler; 16 frames are added as a margin.
    const int capacity = ffmpeg::swr_get_out_samples(swr, inFrames) + 16;
    const size_t start = out.size();
    out.resize(start + size_t(capacity) * channels);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(in.data());
    // A null input with 0 frames drains what the resampler still holds.
    const int made = ffmpeg::swr_convert(swr, &dst, capacity, inFrames ? &src : nullptr, inFrames);
    if (made < 0)
        return Status(err::kInternalMediaError, "The sound could not be resampled.");
    // Keeps only the frames actually produced. For example, 16384 frames at 44100 Hz give about
    // 17832 frames at 48000 Hz.
    out.resize(start + size_t(made) * channels);
    return Status::Ok();
}

// One stretch of a track on the output's timeline: output frames [begin, end) show media from
// `mediaTime` (or silence).
struct Segment {
    uint64_t begin = 0;
    uint64_t end = 0;
    // -1 marks an empty edit, whose frames stay silent.
    TimeValue mediaTime = -1;
};

// The volume a tween track sends: `from` to `to` (8.8) over its sample's duration.
struct VolumeTween {
    const Track* track = nullptr;
    uint16_t from = 0;
    uint16_t to = 0;
    TimeValue duration = 0;
};

// The first volume input whose 1-based reference index names a sound-source reference is used. Its
// first track is read as the tween, and that track's first sample must parse as an atom container.
// The container needs a 'data' atom holding two big-endian 8.8 values and a nonzero 'twdu'
// duration, since GainAt divides by it; entries failing any check are skipped.
std::optional<VolumeTween> FindVolumeTween(const Movie& movie, const Track& track) {
    for (const InputMapEntry& input : track.inputMap) {
        if (input.inputType != kVolumeInput || input.referenceIndex == 0 ||
            input.referenceIndex > track.references.size())
            continue;
        const TrackReference& reference = track.references[input.referenceIndex - 1];
        if (reference.type != kSoundSourceReference || reference.trackIds.empty())
            continue;
        const Track* tween = movie.FindTrack(reference.trackIds.front());
        if (!tween || !tween->media || tween->media->samples.Runs().empty())
            continue;
        const SampleRun& run = tween->media->samples.Runs().front();
        MediaDataReader reader(*tween->media);
        Bytes sample;
        if (!reader.ReadSamples(run, 0, 1, sample))
            continue;
        std::optional<std::vector<Atom>> atoms = ReadAtomContainer(sample);
        const Atom* twen = atoms ? FindAtom(*atoms, kTweenMediaType) : nullptr;
        const Atom* data = twen ? FindAtom(twen->children, FourCC("data")) : nullptr;
        const Atom* duration = twen ? FindAtom(twen->children, FourCC("twdu")) : nullptr;
        if (!data || data->data.size() < 4 || !duration || duration->data.size() < 4 ||
            LoadBE32(duration->data.data()) == 0)
            continue;
        return VolumeTween{tween, LoadBE16(data->data.data()), LoadBE16(data->data.data() + 2),
                           TimeValue(LoadBE32(duration->data.data()))};
    }
    return std::nullopt;
}

// x * 32768 saturated to 16 bits and rounded to nearest (ties to even), NaN as 0: the positive and the
// negative part are clamped apart (a NaN fails both tests and gives 0), and adding and taking away
// 1.5 x 2^23 leaves the nearest integer in the float. Without branches, so the loops over it vectorise.
inline int16_t ToSample(float v) {
    // 0.5 gives 16384; 1.0 gives 32768, clamped to 32767; -1.0 gives -32768.
    const float scaled = v * 32768.0f;
    float high = scaled > 0.0f ? scaled : 0.0f;
    high = high < 32767.0f ? high : 32767.0f;
    float low = scaled < 0.0f ? scaled : 0.0f;
    low = low > -32768.0f ? low : -32768.0f;
    return int16_t(((high + low) + 12582912.0f) - 12582912.0f);
}

// ToSample over `count` values, in blocks of a fixed size that the compiler vectorises at -O2 too.
void ToSamples(const float* in, size_t count, int16_t* out) {
    constexpr size_t kBlock = 16;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (size_t k = 0; k < kBlock; ++k)
            out[i + k] = ToSample(in[i + k]);
    }
    // The tail of fewer than 16 values.
    for (; i < count; ++i)
        out[i] = ToSample(in[i]);
}

class TrackRenderer {
public:
    // The channel map is built from the first sample description, so the track must have one;
    // MovieRenderer only builds tracks that do.
    TrackRenderer(const Movie& movie, const Track& track, RenderFormat format, TimeValue start, TimeValue end)
        : movie_(movie), track_(track), format_(format), start_(start), stream_(*track.media),
          channelMap_(stream_.Channels(), format.channels,
                      ChannelBitmapOf(track.media->descriptions.front())) {
        const TimeScale mediaScale = track.media->timeScale;
        TimeValue position = 0;
        // Each edit is clipped to [start, end) and mapped to output frames. With a movie scale of
        // 600 at 48000 Hz, an edit of 1200 units from position 0 becomes frames [0, 96000). When
        // start cuts into an edit, the cut-off part is rescaled to the media scale and added to
        // mediaTime.
        for (const Edit& edit : track.edits) {
            const TimeValue from = std::max(position, start);
            const TimeValue to = std::min(position + edit.duration, end);
            if (from < to) {
                Segment s;
                s.begin = uint64_t(Rescale(from - start, movie.timeScale, format.sampleRate));
                s.end = uint64_t(Rescale(to - start, movie.timeScale, format.sampleRate));
                if (edit.mediaTime >= 0)
                    s.mediaTime = edit.mediaTime + Rescale(from - position, movie.timeScale, mediaScale);
                // Edits that round to no output frames are dropped.
                if (s.end > s.begin)
                    segments_.push_back(s);
            }
            position += edit.duration;
        }
        // Volumes are 8.8 fixed point, so 256 means a gain of 1.0.
        baseGain_ = float(track.volume) / 256.0f;
        movieGain_ = float(movie.preferredVolume) / 256.0f;
        tween_ = FindVolumeTween(movie, track);
    }

    // Adds frames [position, position + frames) of the output to `mix`.
    Status Add(uint64_t position, size_t frames, float* mix) {
        for (const Segment& s : segments_) {
            const uint64_t a = std::max(position, s.begin);
            const uint64_t b = std::min(position + frames, s.end);
            // Frames outside every segment, or in empty edits, add nothing, so they keep the
            // caller's zeros.
            if (a >= b || s.mediaTime < 0)
                continue;
            VELL_RETURN_IF_ERROR(Fill(s, a, b, buffer_));
            const uint16_t channels = format_.channels;
            if (!tween_) {
                // One gain for the whole stretch.
                const float gain = baseGain_ * movieGain_;
                const size_t count = size_t(b - a) * channels;
                float* dst = mix + (a - position) * channels;
                for (size_t i = 0; i < count; ++i)
                    dst[i] += buffer_[i] * gain;
                continue;
            }
            // With a tween, each frame's gain is computed on its own.
            for (uint64_t k = a; k < b; ++k) {
                const float gain = GainAt(k);
                const float* src = buffer_.data() + (k - a) * channels;
                float* dst = mix + (k - position) * channels;
                for (uint16_t c = 0; c < channels; ++c)
                    dst[c] += src[c] * gain;
            }
        }
        return Status::Ok();
    }

    // Whether the track alone gives the output's frames without a mix: at full gain, without a tween (a
    // sum of silence and x x 1 is x, so the mix would give the same samples).
    bool PassesThrough() const { return !tween_ && baseGain_ * movieGain_ == 1.0f; }

    // Whether the track's frames reach the output as they are stored: 16-bit samples of the output's
    // channels and rate, passed through.
    bool CopiesThrough() const {
        return PassesThrough() && stream_.IsPcm16() && stream_.Channels() == format_.channels &&
               stream_.Rate() == double(format_.sampleRate);
    }

    // Whether any of output frames [position, position + frames) shows media.
    bool Sounds(uint64_t position, size_t frames) const {
        return std::any_of(segments_.begin(), segments_.end(), [&](const Segment& s) {
            return s.mediaTime >= 0 && s.begin < position + frames && s.end > position;
        });
    }

    // Output frames [position, position + frames) as 16-bit samples (the track must PassesThrough): stored
    // samples as they are when it CopiesThrough (the same values the float path gives, since
    // x / 32768 x 32768 rounds back to x), else its float frames converted straight to 16 bits.
    Status Copy(uint64_t position, size_t frames, int16_t* out) {
        const uint16_t channels = format_.channels;
        uint64_t covered = 0;
        for (const Segment& s : segments_) {
            const uint64_t a = std::max(position, s.begin);
            const uint64_t b = std::min(position + frames, s.end);
            if (s.mediaTime >= 0 && a < b)
                covered += b - a;
        }
        // Zero-fills only when some frames lie outside the media segments; otherwise every frame
        // is written below.
        if (covered < frames) // silence between the segments
            std::fill(out, out + frames * channels, int16_t(0));
        for (const Segment& s : segments_) {
            const uint64_t a = std::max(position, s.begin);
            const uint64_t b = std::min(position + frames, s.end);
            if (a >= b || s.mediaTime < 0)
                continue;
            int16_t* dst = out + (a - position) * channels;
            if (!CopiesThrough()) {
                VELL_RETURN_IF_ERROR(Fill(s, a, b, buffer_));
                ToSamples(buffer_.data(), size_t(b - a) * channels, dst);
                continue;
            }
            // The frame offset within the segment is rescaled to the media's time scale, and
            // stored samples are read there directly.
            const TimeValue mediaTime =
                s.mediaTime + Rescale(TimeValue(a - s.begin), format_.sampleRate, track_.media->timeScale);
            VELL_RETURN_IF_ERROR(stream_.ReadPcm16(mediaTime, size_t(b - a), dst));
        }
        return Status::Ok();
    }

private:
    // The gain of output frame k: the track's volume, or while its tween runs the tween's value, and
    // after it the last value the tween sent; times the movie's volume.
    float GainAt(uint64_t k) const {
        if (!tween_)
            return baseGain_ * movieGain_;
        // t is the movie time of output frame k, found from the renderer's start.
        const TimeValue t = start_ + Rescale(TimeValue(k), format_.sampleRate, movie_.timeScale);
        TimeValue position = 0;
        const TimeScale tweenScale = tween_->track->media->timeScale;
        bool after = false;
        for (const Edit& edit : tween_->track->edits) {
            // Inside a tween edit, m is the tween's media time. Before the tween's end the value
            // is interpolated linearly and truncated to a whole 8.8 step. For example, from 0 to
            // 256 over 600 gives 128 at m = 300, a gain of 0.5 times the movie gain.
            if (edit.mediaTime >= 0 && t >= position && t < position + edit.duration) {
                const TimeValue m = edit.mediaTime + Rescale(t - position, movie_.timeScale, tweenScale);
                if (m >= tween_->duration) {
                    after = true;
                    break;
                }
                const double value =
                    tween_->from + (double(tween_->to) - tween_->from) * double(m) / double(tween_->duration);
                return float(std::trunc(value)) / 256.0f * movieGain_;
            }
            // A tween edit already passed leaves its last value in force; before any tween edit
            // the track's own volume applies.
            if (edit.mediaTime >= 0 && t >= position + edit.duration)
                after = true;
            position += edit.duration;
        }
        return (after ? float(tween_->to) / 256.0f : baseGain_) * movieGain_;
    }

    // Output frames [a, b) of the segment, in the output's channels, into out.
    Status Fill(const Segment& s, uint64_t a, uint64_t b, std::vector<float>& out) {
        const uint16_t channels = format_.channels;
        const double mediaRate = stream_.Rate();
        const TimeScale mediaScale = track_.media->timeScale;
        out.clear();
        std::vector<float>& raw = raw_;
        // The direct path needs a whole-number media rate equal to the output rate.
        if (std::llround(mediaRate) == format_.sampleRate && mediaRate == std::floor(mediaRate)) {
            // Same rate: frame for frame.
            const TimeValue mediaTime =
                s.mediaTime + Rescale(TimeValue(a - s.begin), format_.sampleRate, mediaScale);
            if (stream_.Channels() == channels)
                return stream_.Read(mediaTime, size_t(b - a), out);
            raw.clear();
            VELL_RETURN_IF_ERROR(stream_.Read(mediaTime, size_t(b - a), raw));
            out.resize(size_t(b - a) * channels);
            channelMap_.Apply(raw.data(), size_t(b - a), out.data());
            return Status::Ok();
        }
        // Another rate: the segment goes through one resampler from its start.
        if (!resampler_ || resampledSegment_ != &s || a < resampledFrom_) {
            Result<SwrPtr> swr =
                MakeResampler(channels, int(std::llround(mediaRate)), int(format_.sampleRate));
            if (!swr)
                return swr.status();
            resampler_ = std::move(*swr);
            resampledSegment_ = &s;
            resampledFrom_ = s.begin;
            resampled_.clear();
            fedFrames_ = 0;
            flushed_ = false;
        }
        // The segment's length in media frames: all of its input, after which the resampler is
        // flushed once.
        const int64_t segmentMediaFrames =
            Rescale(TimeValue(s.end - s.begin), format_.sampleRate, int64_t(std::llround(mediaRate)));
        // Feeds blocks until resampled_ reaches frame b or all input is fed and flushed.
        // resampledFrom_ is the output frame that resampled_ starts at.
        while (resampledFrom_ + resampled_.size() / channels < b) {
            if (fedFrames_ >= segmentMediaFrames) {
                if (flushed_)
                    break;
                std::vector<float> none;
                VELL_RETURN_IF_ERROR(Resample(resampler_.get(), none, channels, resampled_));
                flushed_ = true;
                continue;
            }
            const size_t n = size_t(std::min<int64_t>(kFeedFrames, segmentMediaFrames - fedFrames_));
            const TimeValue mediaTime =
                s.mediaTime + Rescale(fedFrames_, int64_t(std::llround(mediaRate)), mediaScale);
            raw.clear();
            VELL_RETURN_IF_ERROR(stream_.Read(mediaTime, n, raw));
            mapped_.resize(n * channels);
            channelMap_.Apply(raw.data(), n, mapped_.data());
            VELL_RETURN_IF_ERROR(Resample(resampler_.get(), mapped_, channels, resampled_));
            fedFrames_ += int64_t(n);
        }
        const uint64_t skip = a - resampledFrom_;
        const size_t available = resampled_.size() / channels;
        // Frames the resampler did not produce, at the segment's end, stay zero.
        out.assign(size_t(b - a) * channels, 0.0f);
        if (skip < available) {
            const size_t n = size_t(std::min<uint64_t>(b - a, available - skip));
            std::memcpy(out.data(), resampled_.data() + skip * channels, n * channels * sizeof(float));
        }
        // Frames before b are dropped, so resampled_ holds only frames still to come.
        const size_t consumed = size_t(std::min<uint64_t>(b - resampledFrom_, available));
        resampled_.erase(resampled_.begin(), resampled_.begin() + std::ptrdiff_t(consumed * channels));
        resampledFrom_ += consumed;
        return Status::Ok();
    }

    const Movie& movie_;
    const Track& track_;
    RenderFormat format_;
    TimeValue start_;
    TrackStream stream_;
    ChannelMap channelMap_;
    std::vector<Segment> segments_;
    float baseGain_ = 1;
    float movieGain_ = 1;
    std::optional<VolumeTween> tween_;
    // buffer_, raw_ and mapped_ are scratch space reused across calls.
    std::vector<float> buffer_;
    std::vector<float> raw_;
    std::vector<float> mapped_;
    SwrPtr resampler_;
    const Segment* resampledSegment_ = nullptr;
    uint64_t resampledFrom_ = 0;
    std::vector<float> resampled_;
    int64_t fedFrames_ = 0;
    bool flushed_ = false;
};

class MovieRenderer final : public Renderer {
public:
    MovieRenderer(const Movie& movie, RenderFormat format, TimeValue start, TimeValue end)
        : movie_(movie), format_(format) {
        // Output frames covering [start, end). Create has already clamped the range, so this is
        // never negative.
        total_ = uint64_t(Rescale(end - start, movie.timeScale, format.sampleRate));
        for (const Track& track : movie_.tracks) {
            // Tracks without a sample description are left out, because TrackRenderer needs the
            // first one.
            if (track.enabled && track.IsAudible() && !track.media->descriptions.empty())
                tracks_.push_back(std::make_unique<TrackRenderer>(movie_, track, format, start, end));
        }
    }

    Result<size_t> Render(std::span<int16_t> out) override {
        const uint16_t channels = format_.channels;
        const size_t want = out.size() / channels;
        // SetSpeed(1.0) drops the speed resampler, so this path is taken exactly when no speed
        // change is in force.
        if (speed_ == 1.0 && !speedResampler_)
            return RenderPlain(out.data(), want);
        // At another speed: the plain frames are taken as if recorded at rate x speed.
        while (speedBuffer_.size() / channels < want) {
            if (position_ >= total_) {
                if (speedFlushed_)
                    break;
                std::vector<float> none;
                VELL_RETURN_IF_ERROR(Resample(speedResampler_.get(), none, channels, speedBuffer_));
                speedFlushed_ = true;
                continue;
            }
            // As many plain frames as the missing output takes at this speed (at least one): at a slow
            // speed one frame makes thousands, so a full feed would make millions for a block.
            const double missing = double(want - speedBuffer_.size() / channels);
            const auto feed = size_t(std::clamp(std::ceil(missing * speed_), 1.0, double(kFeedFrames)));
            plain_.resize(feed * channels);
            Result<size_t> made = Mix(plain_.data(), feed);
            if (!made)
                return made.status();
            plain_.resize(*made * channels);
            VELL_RETURN_IF_ERROR(Resample(speedResampler_.get(), plain_, channels, speedBuffer_));
        }
        // Returns fewer than `want` frames only once all frames are mixed and the resampler is
        // flushed; 0 means the end.
        const size_t n = std::min(want, speedBuffer_.size() / channels);
        ToSamples(speedBuffer_.data(), n * channels, out.data());
        speedBuffer_.erase(speedBuffer_.begin(), speedBuffer_.begin() + std::ptrdiff_t(n * channels));
        return n;
    }

    uint64_t TotalFrames() const override { return total_; }

    Status SetSpeed(double speed) override {
        // A NaN fails speed > 0 and is rejected too.
        if (!(speed > 0) || !std::isfinite(speed))
            return Status(err::kParamError, "The speed must be a positive number.");
        if (speed == speed_)
            return Status::Ok();
        SwrPtr resampler;
        if (speed != 1.0) {
            // The input rate must round to a value in [1, INT_MAX], because swresample takes int
            // rates.
            const double inRate = std::round(format_.sampleRate * speed);
            Result<SwrPtr> swr = inRate >= 1 && inRate <= std::numeric_limits<int>::max()
                                     ? MakeResampler(format_.channels, int(inRate), int(format_.sampleRate))
                                     : Result<SwrPtr>(Status(err::kParamError));
            if (!swr)
                return Status(err::kParamError, "The sound cannot be played at this speed.");
            resampler = std::move(*swr);
        }
        speed_ = speed;
        // Output still buffered for the old speed is dropped with the old resampler; position_ is
        // kept, so rendering continues from the next unmixed frame.
        speedBuffer_.clear();
        speedFlushed_ = false;
        speedResampler_ = std::move(resampler);
        return Status::Ok();
    }

private:
    Result<size_t> Mix(float* mix, size_t want) {
        // Never mixes past total_, so n is 0 at the end.
        const size_t n = size_t(std::min<uint64_t>(want, total_ - position_));
        std::fill(mix, mix + n * format_.channels, 0.0f);
        for (auto& track : tracks_)
            VELL_RETURN_IF_ERROR(track->Add(position_, n, mix));
        position_ += n;
        return n;
    }

    // The one track that sounds in output frames [position_, position_ + frames) when it passes through;
    // none when no track or several sound there, or one that needs the mix.
    TrackRenderer* CopyingTrack(size_t frames) const {
        TrackRenderer* sounding = nullptr;
        for (const auto& track : tracks_) {
            if (!track->Sounds(position_, frames))
                continue;
            if (sounding || !track->PassesThrough())
                return nullptr;
            sounding = track.get();
        }
        return sounding;
    }

    Result<size_t> RenderPlain(int16_t* out, size_t want) {
        const uint16_t channels = format_.channels;
        size_t done = 0;
        while (done < want && position_ < total_) {
            // Blocks are at most kFeedFrames frames and never run past total_.
            const size_t n =
                size_t(std::min<uint64_t>(std::min(kFeedFrames, want - done), total_ - position_));
            if (TrackRenderer* track = CopyingTrack(n)) {
                VELL_RETURN_IF_ERROR(track->Copy(position_, n, out + done * channels));
                // Copy leaves position_ alone, so it is advanced here, whereas Mix advances it
                // itself.
                position_ += n;
                done += n;
                continue;
            }
            plain_.resize(kFeedFrames * channels);
            Result<size_t> made = Mix(plain_.data(), std::min(kFeedFrames, want - done));
            if (!made)
                return made.status();
            ToSamples(plain_.data(), *made * channels, out + done * channels);
            done += *made;
        }
        return done;
    }

    const Movie& movie_;
    RenderFormat format_;
    uint64_t total_ = 0;
    uint64_t position_ = 0;
    std::vector<std::unique_ptr<TrackRenderer>> tracks_;
    std::vector<float> plain_;
    double speed_ = 1.0;
    SwrPtr speedResampler_;
    std::vector<float> speedBuffer_;
    bool speedFlushed_ = false;
};

} // namespace

Result<std::unique_ptr<Renderer>> Renderer::Create(const Movie& movie, RenderFormat format, TimeValue start,
                                                   TimeValue end) {
    // 0 Hz or 0 channels would divide by zero, and more than 64 channels are refused.
    if (format.sampleRate == 0 || format.channels == 0 || format.channels > 64)
        return Status(err::kParamError);
    start = std::max<TimeValue>(start, 0);
    end = std::min(end, movie.Duration());
    // An empty or reversed range gives a renderer with 0 frames.
    if (end < start)
        end = start;
    return std::unique_ptr<Renderer>(std::make_unique<MovieRenderer>(movie, format, start, end));
}

Result<std::vector<int16_t>> RenderAll(const Movie& movie, RenderFormat format, TimeValue start,
                                       TimeValue end) {
    Result<std::unique_ptr<Renderer>> renderer = Renderer::Create(movie, format, start, end);
    if (!renderer)
        return renderer.status();
    const uint64_t total = (*renderer)->TotalFrames();
    // The cap is 2 GiB of samples. At 48000 Hz in stereo that is 2^31 / 4 = 536870912 frames,
    // about 186 minutes.
    if (total * format.channels * sizeof(int16_t) > (1ull << 31))
        return Status(err::kMemoryFull, "The sound is too long to be held in memory.");
    std::vector<int16_t> frames(size_t(total) * format.channels);
    size_t done = 0;
    while (done < total) {
        Result<size_t> n = (*renderer)->Render(std::span(frames).subspan(done * format.channels));
        if (!n)
            return n.status();
        // A renderer that returns 0 frames has nothing left, so the loop stops instead of
        // spinning.
        if (*n == 0)
            break;
        done += *n;
    }
    // Trims the vector to the frames actually rendered.
    frames.resize(done * format.channels);
    return frames;
}

} // namespace vell::media
