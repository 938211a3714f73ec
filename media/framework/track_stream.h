// A sound media's frames as floats, read from any media time: uncompressed samples are converted in
// place, compressed packets go through the decoder (a few packets before the wanted time first, so the
// decoder has settled when the wanted frames come).
#pragma once

#include <memory>
#include <vector>

#include "media/framework/ffmpeg_codecs.h"
#include "media/framework/media_data.h"
#include "media/framework/movie.h"
#include "media/framework/sound_formats.h"

namespace vell::media {

class TrackStream {
public:
    explicit TrackStream(const Media& media);
    // Channels and rate of the frames it gives (those of the first sound description).
    uint16_t Channels() const { return channels_; }
    double Rate() const { return rate_; }
    // Appends `frames` frames from media time `mediaTime` to out; frames past the media's end are
    // silent.
    Status Read(TimeValue mediaTime, size_t frames, std::vector<float>& out);
    // Whether every sample description holds 16-bit integer samples of the stream's channel count, so
    // that ReadPcm16 can read the samples as they are.
    bool IsPcm16() const { return pcm16_; }
    // Writes `frames` frames from media time `mediaTime` into out as they are stored (the stream must be
    // IsPcm16); frames past the media's end are silent.
    Status ReadPcm16(TimeValue mediaTime, size_t frames, int16_t* out);

private:
    Status ReadUncompressed(TimeValue mediaTime, size_t frames, std::vector<float>& out);
    // The samples of [mediaTime, mediaTime + frames) run by run, in bytes_: `use` takes the run's
    // description and layout, its frame count and how many frames came before it; `done` ends as the
    // frames there were (fewer at the media's end).
    template <class Use>
    Status ForEachUncompressedRun(TimeValue mediaTime, size_t frames, size_t& done, Use use);
    Status ReadCompressed(TimeValue mediaTime, size_t frames, std::vector<float>& out);
    Status DecodeFrom(size_t run, uint32_t index);
    Status DecodeNext();

    const Media& media_;
    MediaDataReader reader_;
    uint16_t channels_ = 0;
    double rate_ = 0;
    bool pcm16_ = false;
    Bytes bytes_;
    std::vector<float> samples_; // one run's or one packet's frames in the description's channels
    // Compressed: decoded frames from `decodedTime` (in frames of the rate), and the next packet.
    std::unique_ptr<PacketDecoder> decoder_;
    uint32_t decoderDescription_ = 0;
    std::vector<float> decoded_;
    int64_t decodedFrame_ = 0;
    size_t nextRun_ = 0;
    uint32_t nextIndex_ = 0;
    bool atEnd_ = true;
};

// Converts uncompressed samples to interleaved floats in [-1, 1).
void PcmToFloat(const uint8_t* bytes, size_t samples, const PcmSampleLayout& layout, float* out);

// How interleaved frames of `from` channels become frames of `to` channels (the renderer's rule): mono
// to N copies the channel to each; N to mono is the mean of all channels; more than two channels to
// stereo is the standard downmix, libswresample's matrix as `ffmpeg -ac 2` builds it (the centre at
// -3 dB into both sides, each surround at -3 dB into its side, no LFE, each side's weights scaled to a
// sum of 1 so that nothing clips); otherwise channel k takes source channel k, missing ones silent.
class ChannelMap {
public:
    // `bitmap`: the source's channels as a channel bitmap (a WAVE speaker mask); 0, or a bitmap that
    // does not name `from` channels, stands for the usual layout of that many channels.
    ChannelMap(uint16_t from, uint16_t to, uint32_t bitmap = 0);
    void Apply(const float* in, size_t frames, float* out) const;

private:
    uint16_t from_;
    uint16_t to_;
    std::vector<float> downmix_; // to stereo: the left side's `from` weights, then the right side's
};

// The channel bitmap a description states for its channels; 0 when it states none.
uint32_t ChannelBitmapOf(const SampleDescription& description);

// ChannelMap(from, to).Apply.
void MapChannels(const float* in, size_t frames, uint16_t from, uint16_t to, float* out);

} // namespace vell::media
