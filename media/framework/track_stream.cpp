/*
 * Reads a sound media's samples as interleaved float frames, or 16-bit frames, in the channel
 * count of its first sample description. Uncompressed runs are read from the sample table,
 * converted by PcmToFloat and remapped by ChannelMap when a run's channels differ. Compressed
 * packets go through a PacketDecoder into decoded_, whose first frame is decodedFrame_ at the
 * stream's rate. That buffer and the decoder's position survive between calls, so a read that
 * continues the last one decodes onward, while a jump restarts two packets early. Downmixes to
 * stereo use libswresample's matrix when the library loads.
 */
#include "media/framework/track_stream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/byte_order.h"
#include "media/framework/ffmpeg_library.h"

namespace vell::media {
namespace {

// Packets decoded before the wanted one after a jump.
constexpr uint32_t kPrerollPackets = 2;

// libswresample's own stride for its matrices: some versions' normalising pass reaches over all of a
// 64 x 64 matrix, so one of that size is handed over whatever the channel counts.
constexpr int kMatrixStride = 64;

// The weights of the standard downmix of `from` channels (named by `bitmap`, or the usual layout of
// that many) to stereo, left row then right row; none when libswresample has no matrix for them (or
// cannot be loaded).
std::vector<float> StereoDownmix(uint16_t from, uint32_t bitmap) {
    // Without the library there is no matrix, and Apply falls back to its plain mapping.
    if (!LoadFfmpeg().ok())
        return {};
    AVChannelLayout in{};
    // A bitmap names the channels only when its set bits match the count: 0x3F with 6 channels is
    // used, but 0x3 with 6 falls back to the default layout.
    if (bitmap != 0 && std::popcount(bitmap) == from)
        ffmpeg::av_channel_layout_from_mask(&in, bitmap);
    else
        ffmpeg::av_channel_layout_default(&in, from);
    const AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    std::vector<double> matrix(size_t(kMatrixStride) * kMatrixStride);
    // Counts above 64 never reach libswresample, since the matrix has only 64 columns.
    const bool built =
        from <= kMatrixStride &&
        ffmpeg::swr_build_matrix2(&in, &out, M_SQRT1_2, M_SQRT1_2, 0.0, 1.0, 1.0, matrix.data(),
                                  kMatrixStride, AV_MATRIX_ENCODING_NONE, nullptr) == 0;
    // The input layout is released whether or not the build succeeded.
    ffmpeg::av_channel_layout_uninit(&in);
    if (!built)
        return {};
    std::vector<float> weights(size_t(2) * from);
    // Copies the first `from` columns of matrix rows 0 and 1; with from = 6, weights[6 + c] comes
    // from matrix[64 + c].
    for (int side = 0; side < 2; ++side)
        for (uint16_t c = 0; c < from; ++c)
            weights[size_t(side) * from + c] = float(matrix[size_t(side) * kMatrixStride + c]);
    return weights;
}

} // namespace

// Scales each sample to about [-1, 1): 8 bits around 128 when unsigned, 16 bits over 32768, 24
// bits moved into the top of 32, 32 bits over 2^31. For example, unsigned 192 gives 0.5.
void PcmToFloat(const uint8_t* p, size_t samples, const PcmSampleLayout& layout, float* out) {
    if (layout.bytes == 2 && !layout.isFloat) {
        // The common case in a loop of its own.
        for (size_t i = 0; i < samples; ++i, p += 2)
            out[i] = int16_t(layout.bigEndian ? LoadBE16(p) : LoadLE16(p)) * (1.0f / 32768.0f);
        return;
    }
    const size_t step = layout.bytes;
    for (size_t i = 0; i < samples; ++i, p += step) {
        float v = 0;
        switch (layout.bytes) {
        case 1:
            v = layout.isUnsigned ? (int(p[0]) - 128) / 128.0f : int8_t(p[0]) / 128.0f;
            break;
        case 2:
            v = int16_t(layout.bigEndian ? LoadBE16(p) : LoadLE16(p)) / 32768.0f;
            break;
        case 3: {
            const uint32_t u = layout.bigEndian ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                                                : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            // The shift puts the 24-bit sign bit in bit 31, so 0x800000 gives -1.0 and 0x400000
            // gives 0.5.
            v = float(int32_t(u << 8) / 2147483648.0);
            break;
        }
        case 4: {
            const uint32_t u = layout.bigEndian ? LoadBE32(p) : LoadLE32(p);
            if (layout.isFloat) {
                float f;
                std::memcpy(&f, &u, 4);
                // NaN and infinities become silence, so they never reach the mix.
                v = std::isfinite(f) ? f : 0;
            } else {
                v = float(int32_t(u) / 2147483648.0);
            }
            break;
        }
        case 8: {
            const uint64_t u = layout.bigEndian ? LoadBE64(p) : LoadLE64(p);
            double d;
            std::memcpy(&d, &u, 8);
            v = std::isfinite(d) ? float(d) : 0;
            break;
        }
        // Any other width writes 0 for each sample.
        default:
            break;
        }
        out[i] = v;
    }
}

// A matrix is built only for more than two channels into stereo; if it stays empty, Apply maps
// channels plainly.
ChannelMap::ChannelMap(uint16_t from, uint16_t to, uint32_t bitmap) : from_(from), to_(to) {
    if (from > 2 && to == 2)
        downmix_ = StereoDownmix(from, bitmap);
}

void ChannelMap::Apply(const float* in, size_t frames, float* out) const {
    const uint16_t from = from_;
    const uint16_t to = to_;
    if (from == to) {
        // Equal counts are copied as they are.
        std::memcpy(out, in, frames * from * sizeof(float));
        return;
    }
    if (!downmix_.empty()) {
        const float* left = downmix_.data();
        const float* right = left + from;
        // Each output side is the dot product of the frame with its row of weights.
        for (size_t f = 0; f < frames; ++f) {
            const float* src = in + f * from;
            float l = 0;
            float r = 0;
            for (uint16_t c = 0; c < from; ++c) {
                l += left[c] * src[c];
                r += right[c] * src[c];
            }
            out[2 * f] = l;
            out[2 * f + 1] = r;
        }
        return;
    }
    for (size_t f = 0; f < frames; ++f) {
        const float* src = in + f * from;
        float* dst = out + f * to;
        // Mono is copied to every channel; a mix into mono averages the channels; otherwise
        // channels are copied by index and the extras are zeroed, so stereo into 4 gives L R 0 0.
        if (from == 1) {
            for (uint16_t c = 0; c < to; ++c)
                dst[c] = src[0];
        } else if (to == 1) {
            float sum = 0;
            for (uint16_t c = 0; c < from; ++c)
                sum += src[c];
            dst[0] = sum / from;
        } else {
            for (uint16_t c = 0; c < to; ++c)
                dst[c] = c < from ? src[c] : 0;
        }
    }
}

// Returns 0 unless the layout is given as a bitmap whose bit count matches the channels; with 0,
// StereoDownmix uses the default layout for the count.
uint32_t ChannelBitmapOf(const SampleDescription& description) {
    const std::optional<ChannelLayout>& layout = description.channelLayout;
    if (!layout || layout->tag != ChannelLayout::kUseChannelBitmap ||
        std::popcount(layout->bitmap) != description.channels)
        return 0;
    return layout->bitmap;
}

// No bitmap is passed, so more than two channels into stereo uses the default layout, and the
// matrix is built again on every call.
void MapChannels(const float* in, size_t frames, uint16_t from, uint16_t to, float* out) {
    ChannelMap(from, to).Apply(in, frames, out);
}

// With no descriptions channels_ stays 0 and Read fails. pcm16_ holds only when every description
// is uncompressed 2-byte integer with the first one's channel count.
TrackStream::TrackStream(const Media& media) : media_(media), reader_(media) {
    if (media.descriptions.empty())
        return;
    channels_ = media.descriptions.front().channels;
    rate_ = media.descriptions.front().sampleRate;
    pcm16_ =
        std::all_of(media.descriptions.begin(), media.descriptions.end(), [&](const SampleDescription& d) {
            const PcmSampleLayout layout = SampleLayoutOf(d.format, d.sampleSize, d.formatFlags);
            return IsUncompressedSoundFormat(d.format) && layout.bytes == 2 && !layout.isFloat &&
                   d.channels == channels_;
        });
}

// Appends exactly frames * channels_ floats, padding the shortfall with zeros even when the read
// fails.
Status TrackStream::Read(TimeValue mediaTime, size_t frames, std::vector<float>& out) {
    const size_t start = out.size();
    if (channels_ == 0)
        return Status(err::kInvalidSoundMedia);
    const SampleDescription& first = media_.descriptions.front();
    // The path is chosen by the first description alone.
    Status status = IsUncompressedSoundFormat(first.format) ? ReadUncompressed(mediaTime, frames, out)
                                                            : ReadCompressed(mediaTime, frames, out);
    out.resize(start + frames * channels_, 0.0f);
    return status;
}

template <class Use>
Status TrackStream::ForEachUncompressedRun(TimeValue mediaTime, size_t frames, size_t& done, Use use) {
    done = 0;
    std::optional<SampleTable::Position> at = media_.samples.Find(mediaTime);
    if (!at)
        return Status::Ok();
    size_t run = at->run;
    uint32_t index = at->index;
    const auto& runs = media_.samples.Runs();
    while (done < frames && run < runs.size()) {
        const SampleRun& r = runs[run];
        const SampleDescription* d = media_.Description(r.description);
        if (!d)
            return Status(err::kInvalidSampleDescriptionIndex);
        // Bounded by both the frames wanted and what is left in the run: index 5 of a 10-sample
        // run with 100 wanted gives 5.
        const uint32_t n = uint32_t(std::min<uint64_t>(frames - done, r.count - index));
        VELL_RETURN_IF_ERROR(reader_.ReadSamples(r, index, n, bytes_));
        const PcmSampleLayout layout = SampleLayoutOf(d->format, d->sampleSize, d->formatFlags);
        // A sample must be exactly one frame: 16-bit stereo needs a size of 4.
        if (layout.bytes == 0 || r.size != uint32_t(layout.bytes) * d->channels)
            return Status(err::kBadSoundFormat);
        use(*d, layout, n, done);
        done += n;
        // Every run after the first is read from its first sample.
        index = 0;
        ++run;
    }
    return Status::Ok();
}

Status TrackStream::ReadUncompressed(TimeValue mediaTime, size_t frames, std::vector<float>& out) {
    size_t done = 0;
    return ForEachUncompressedRun(
        mediaTime, frames, done,
        [&](const SampleDescription& d, const PcmSampleLayout& layout, uint32_t n, size_t) {
            const size_t start = out.size();
            out.resize(start + size_t(n) * channels_);
            // Matching channels convert straight into `out`; otherwise the samples are converted
            // into samples_ and then mapped.
            if (d.channels == channels_) {
                PcmToFloat(bytes_.data(), size_t(n) * channels_, layout, out.data() + start);
            } else {
                samples_.resize(size_t(n) * d.channels);
                PcmToFloat(bytes_.data(), samples_.size(), layout, samples_.data());
                MapChannels(samples_.data(), n, d.channels, channels_, out.data() + start);
            }
        });
}

// Requires pcm16_, which also guarantees that no channel mapping is needed.
Status TrackStream::ReadPcm16(TimeValue mediaTime, size_t frames, int16_t* out) {
    if (!pcm16_)
        return Status(err::kBadSoundFormat);
    size_t done = 0;
    const Status read = ForEachUncompressedRun(
        mediaTime, frames, done,
        [&](const SampleDescription&, const PcmSampleLayout& layout, uint32_t n, size_t before) {
            LoadSamples16(out + before * channels_, bytes_.data(), size_t(n) * channels_, layout.bigEndian);
        });
    // The frames past the media's end are silent.
    std::fill(out + done * channels_, out + frames * channels_, int16_t(0));
    return read;
}

// Empties the buffer and aims at packet (run, index). decodedFrame_ becomes that packet's start at
// the stream's rate: time 600 at time scale 600 and 44100 Hz gives frame 44100.
Status TrackStream::DecodeFrom(size_t run, uint32_t index) {
    decoded_.clear();
    nextRun_ = run;
    nextIndex_ = index;
    atEnd_ = false;
    const int64_t time = media_.samples.RunStart(run) + int64_t(index) * media_.samples.Runs()[run].duration;
    decodedFrame_ = Rescale(time, media_.timeScale, int64_t(std::llround(rate_)));
    // Resetting drops the decoder's state from earlier packets.
    if (decoder_)
        decoder_->Reset();
    return Status::Ok();
}

// Decodes one packet and appends it to decoded_ in the stream's channels. A new decoder is made
// when the description changes, and atEnd_ is set once the runs are exhausted.
Status TrackStream::DecodeNext() {
    const auto& runs = media_.samples.Runs();
    if (nextRun_ >= runs.size()) {
        atEnd_ = true;
        return Status::Ok();
    }
    const SampleRun& r = runs[nextRun_];
    if (!decoder_ || decoderDescription_ != r.description) {
        const SampleDescription* d = media_.Description(r.description);
        if (!d)
            return Status(err::kInvalidSampleDescriptionIndex);
        Result<std::unique_ptr<PacketDecoder>> decoder = PacketDecoder::Create(*d);
        if (!decoder)
            return decoder.status();
        decoder_ = std::move(*decoder);
        decoderDescription_ = r.description;
    }
    VELL_RETURN_IF_ERROR(reader_.ReadSamples(r, nextIndex_, 1, bytes_));
    const SampleDescription* d = media_.Description(r.description);
    if (d->channels == channels_) {
        // The stream's own channels: decoded straight into place.
        VELL_RETURN_IF_ERROR(decoder_->Decode(bytes_, decoded_));
    } else {
        samples_.clear();
        VELL_RETURN_IF_ERROR(decoder_->Decode(bytes_, samples_));
        const size_t count = samples_.size() / d->channels;
        const size_t start = decoded_.size();
        decoded_.resize(start + count * channels_);
        MapChannels(samples_.data(), count, d->channels, channels_, decoded_.data() + start);
    }
    // Moves to the next packet, crossing into the next run after the last one.
    if (++nextIndex_ >= r.count) {
        nextIndex_ = 0;
        ++nextRun_;
    }
    return Status::Ok();
}

Status TrackStream::ReadCompressed(TimeValue mediaTime, size_t frames, std::vector<float>& out) {
    // The wanted position in stream frames, on the same scale as decodedFrame_.
    const int64_t wanted = Rescale(mediaTime, media_.timeScale, int64_t(std::llround(rate_)));
    const int64_t bufferedEnd = decodedFrame_ + int64_t(decoded_.size() / channels_);
    // Restarts when at the end, behind the buffer, or more than one second (rate_ frames) past it.
    // At 44100 Hz with the buffer ending at frame 100000, frame 140000 decodes onward but frame
    // 150000 restarts.
    if (atEnd_ || wanted < decodedFrame_ || wanted > bufferedEnd + int64_t(rate_)) {
        std::optional<SampleTable::Position> at = media_.samples.Find(mediaTime);
        if (!at)
            return Status::Ok();
        size_t run = at->run;
        uint32_t index = at->index;
        // Steps back up to two packets, across run boundaries, stopping at the media's first
        // sample, so the decoder has state before the wanted packet.
        for (uint32_t back = 0; back < kPrerollPackets; ++back) {
            if (index > 0) {
                --index;
            } else if (run > 0) {
                --run;
                index = media_.samples.Runs()[run].count - 1;
            }
        }
        VELL_RETURN_IF_ERROR(DecodeFrom(run, index));
    }
    // Drop what lies before the wanted frame, then decode until enough is there.
    while (true) {
        // Drops whole buffers that end at or before the wanted frame.
        const int64_t have = int64_t(decoded_.size() / channels_);
        if (decodedFrame_ + have > wanted || atEnd_)
            break;
        decodedFrame_ += have;
        decoded_.clear();
        VELL_RETURN_IF_ERROR(DecodeNext());
    }
    // Trims the part of the buffer that lies before the wanted frame.
    const size_t skip = size_t(std::max<int64_t>(0, wanted - decodedFrame_));
    if (skip > 0) {
        decoded_.erase(decoded_.begin(),
                       decoded_.begin() + std::ptrdiff_t(std::min(decoded_.size(), skip * channels_)));
        decodedFrame_ += int64_t(skip);
    }
    while (decoded_.size() / channels_ < frames && !atEnd_)
        VELL_RETURN_IF_ERROR(DecodeNext());
    // Fewer frames than asked are returned at the end, and Read pads them.
    const size_t n = std::min(frames, decoded_.size() / channels_);
    out.insert(out.end(), decoded_.begin(), decoded_.begin() + std::ptrdiff_t(n * channels_));
    // The rest stays buffered, so the next call continues without a restart.
    decoded_.erase(decoded_.begin(), decoded_.begin() + std::ptrdiff_t(n * channels_));
    decodedFrame_ += int64_t(n);
    return Status::Ok();
}

} // namespace vell::media
