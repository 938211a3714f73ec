/*
 * Bridges the movie's sample descriptions to FFmpeg. It maps four-character sound formats to codec
 * ids and back, names formats for display, and decodes packets to interleaved float frames.
 * CodecIdOfFormat checks a fixed table first and falls back to libavformat's movie tag tables,
 * loading the library when needed. PacketDecoder::Create loads FFmpeg and opens an FfmpegDecoder
 * from a description. Decode then turns each packet into floats, converting whatever sample layout
 * the codec outputs and remapping channel counts that differ from the description.
 */
#include "media/framework/ffmpeg_codecs.h"

#include <cstring>

#include "base/byte_order.h"
#include "media/framework/ffmpeg_library.h"
#include "media/framework/sound_formats.h"
#include "media/framework/track_stream.h"

namespace vell::media {
namespace {

struct CodecRow {
    FourCC format;
    AVCodecID codec;
};

// The table is searched in order. Where two formats share a codec, FormatOfCodecId returns the
// earlier row's format, e.g. kFormatMp3 for MP3.
constexpr CodecRow kCodecs[] = {
    {kFormatMp3, AV_CODEC_ID_MP3},
    {FourCC(0x6D730055), AV_CODEC_ID_MP3},
    {kFormatAac, AV_CODEC_ID_AAC},
    {kFormatAlac, AV_CODEC_ID_ALAC},
    {kFormatFlac, AV_CODEC_ID_FLAC},
    {kFormatUlaw, AV_CODEC_ID_PCM_MULAW},
    {kFormatAlaw, AV_CODEC_ID_PCM_ALAW},
    {kFormatIma4, AV_CODEC_ID_ADPCM_IMA_QT},
    {kFormatMace3, AV_CODEC_ID_MACE3},
    {kFormatMace6, AV_CODEC_ID_MACE6},
    {FourCC("ms\0\x11"), AV_CODEC_ID_ADPCM_IMA_WAV},
    {FourCC("ms\0\x02"), AV_CODEC_ID_ADPCM_MS},
    {FourCC("vorb"), AV_CODEC_ID_VORBIS},
    {FourCC("opus"), AV_CODEC_ID_OPUS},
    {FourCC("ac-3"), AV_CODEC_ID_AC3},
    {FourCC(".mp2"), AV_CODEC_ID_MP2},
    {FourCC("samr"), AV_CODEC_ID_AMR_NB},
    {FourCC("QDM2"), AV_CODEC_ID_QDM2},
    {FourCC("Qclp"), AV_CODEC_ID_QCELP},
    {FourCC("agsm"), AV_CODEC_ID_GSM},
};

// A four-character code as libavformat's tag tables hold it.
uint32_t MovieFormatTag(FourCC format) {
    // The tag tables keep codes little-endian. The characters are laid out big-endian and reread
    // little-endian, so the first character ends up in the low byte.
    uint8_t characters[4];
    StoreBigEndian(characters, format.value());
    return LoadLittleEndian<uint32_t>(characters);
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { ffmpeg::avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { ffmpeg::av_frame_free(&f); }
};

// The frame's samples of type T, each made a float by `convert`, interleaved into dst.
template <class T, class Convert>
void InterleaveAs(const AVFrame* frame, bool planar, int channels, float* dst, Convert convert) {
    const size_t n = size_t(frame->nb_samples);
    const size_t step = size_t(channels);
    // Packed frames are already interleaved in plane 0. Planar frames keep one plane per channel,
    // and each plane is written at a stride of the channel count.
    if (!planar) {
        const T* src = reinterpret_cast<const T*>(frame->extended_data[0]);
        for (size_t i = 0; i < n * step; ++i)
            dst[i] = convert(src[i]);
        return;
    }
    for (size_t c = 0; c < step; ++c) {
        const T* src = reinterpret_cast<const T*>(frame->extended_data[c]);
        for (size_t i = 0; i < n; ++i)
            dst[i * step + c] = convert(src[i]);
    }
}

// Appends the frame's samples as interleaved floats (silence for a sample format not known here).
void AppendFrame(const AVFrame* frame, int channels, std::vector<float>& out) {
    const auto format = AVSampleFormat(frame->format);
    const bool planar = ffmpeg::av_sample_fmt_is_planar(format);
    // The output grows by nb_samples × channels floats. A sample format that falls to the default
    // case leaves them as the zeros written by resize, that is silence.
    const size_t start = out.size();
    out.resize(start + size_t(frame->nb_samples) * size_t(channels));
    float* dst = out.data() + start;
    // av_get_packed_sample_fmt folds each planar format into its packed one, so one case covers
    // both. The planar flag was read above.
    switch (ffmpeg::av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        // Unsigned 8-bit is centered at 128: 0 maps to -1.0, 128 to 0 and 255 to about 0.992.
        InterleaveAs<uint8_t>(frame, planar, channels, dst, [](uint8_t v) { return (v - 128) / 128.0f; });
        break;
    case AV_SAMPLE_FMT_S16:
        InterleaveAs<int16_t>(frame, planar, channels, dst, [](int16_t v) { return v / 32768.0f; });
        break;
    case AV_SAMPLE_FMT_S32:
        InterleaveAs<int32_t>(frame, planar, channels, dst,
                              [](int32_t v) { return float(v / 2147483648.0); });
        break;
    case AV_SAMPLE_FMT_FLT:
        InterleaveAs<float>(frame, planar, channels, dst, [](float v) { return v; });
        break;
    case AV_SAMPLE_FMT_DBL:
        InterleaveAs<double>(frame, planar, channels, dst, [](double v) { return float(v); });
        break;
    default:
        break;
    }
}

// The bits of one coded sample: an IMA ADPCM WAVE block's from its size and its frames (the frames per
// block are the cookie's little-endian word where the description states none): 4 bytes of each channel's
// header and first sample, then (frames - 1) samples of each channel.
int CodedSampleBits(const SampleDescription& d, AVCodecID id) {
    if (d.format == kFormatIma4)
        return 4;
    if (id != AV_CODEC_ID_ADPCM_IMA_WAV)
        return d.sampleSize;
    // Frames per packet come from the description when it gives more than one, otherwise from the
    // cookie's first two bytes as a little-endian word, otherwise 0, which falls back to 4 bits.
    const uint32_t frames = d.framesPerPacket > 1  ? d.framesPerPacket
                            : d.cookie.size() >= 2 ? LoadLE16(d.cookie.data())
                                                   : 0;
    if (d.channels == 0 || frames < 2 || d.bytesPerPacket / d.channels <= 4)
        return 4;
    // Example: a 1024-byte stereo block of 1017 frames has 512 bytes per channel; 512 − 4 = 508,
    // and 508 × 8 = 4064 bits over 1016 samples gives 4 bits.
    const uint64_t bits = (uint64_t(d.bytesPerPacket / d.channels) - 4) * 8 / (frames - 1);
    // Results outside 2 to 5 bits fall back to 4.
    return bits >= 2 && bits <= 5 ? int(bits) : 4;
}

class FfmpegDecoder final : public PacketDecoder {
public:
    Status Open(const SampleDescription& d) {
        const AVCodecID id = AVCodecID(CodecIdOfFormat(d.format));
        const AVCodec* codec = ffmpeg::avcodec_find_decoder(id);
        if (!codec)
            return Status(err::kBadSoundFormat, "No decoder for the sound's format.");
        context_.reset(ffmpeg::avcodec_alloc_context3(codec));
        frame_.reset(ffmpeg::av_frame_alloc());
        packet_.reset(ffmpeg::av_packet_alloc());
        if (!context_ || !frame_ || !packet_)
            return Status(err::kMemoryFull);
        channels_ = d.channels;
        // Every packet decodes to all its frames: what an encoder put before the sound (Opus's pre-skip,
        // which its decoder would otherwise drop by itself) is left out by the track's edits, so that
        // the frames stay where the sample table puts them.
        context_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
        ffmpeg::av_channel_layout_default(&context_->ch_layout, channels_);
        // The rate is rounded to the nearest integer, e.g. 22254.545 becomes 22255.
        context_->sample_rate = int(d.sampleRate + 0.5);
        context_->block_align = int(d.bytesPerPacket);
        context_->bits_per_coded_sample = CodedSampleBits(d, id);
        if (!d.cookie.empty()) {
            // FFmpeg needs zeroed padding after extradata, which av_mallocz provides. The buffer
            // belongs to the context from here on and is freed with it.
            context_->extradata =
                static_cast<uint8_t*>(ffmpeg::av_mallocz(d.cookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!context_->extradata)
                return Status(err::kMemoryFull);
            std::memcpy(context_->extradata, d.cookie.data(), d.cookie.size());
            context_->extradata_size = int(d.cookie.size());
        }
        if (ffmpeg::avcodec_open2(context_.get(), codec, nullptr) < 0)
            return Status(err::kBadSoundFormat, "The sound's decoder could not be opened.");
        return Status::Ok();
    }

    Status Decode(std::span<const uint8_t> packet, std::vector<float>& out) override {
        // The packet is copied into an FFmpeg-owned buffer and unreferenced right after sending,
        // so the caller's span need not outlive this call.
        if (ffmpeg::av_new_packet(packet_.get(), int(packet.size())) < 0)
            return Status(err::kMemoryFull);
        std::memcpy(packet_->data, packet.data(), packet.size());
        const int sent = ffmpeg::avcodec_send_packet(context_.get(), packet_.get());
        ffmpeg::av_packet_unref(packet_.get());
        // A send result of EAGAIN still goes on to drain the frames waiting in the decoder below.
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return Status::Ok(); // a damaged packet decodes to nothing, as a player skips it
        for (;;) {
            const int received = ffmpeg::avcodec_receive_frame(context_.get(), frame_.get());
            // EAGAIN means the decoder needs another packet and EOF means it was flushed. Both end
            // this packet's output.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                break;
            if (received < 0)
                return Status::Ok();
            const int channels = frame_->ch_layout.nb_channels;
            if (channels == channels_) {
                AppendFrame(frame_.get(), channels_, out);
            } else if (channels > 0 && channels <= 64) {
                // A stream whose channels differ from its description's: mapped as the renderer maps.
                frames_.clear();
                // The frame is converted at its own channel count into a scratch member whose
                // capacity is reused, then mapped down or up to channels_. Frames with 0 or more
                // than 64 channels add nothing.
                AppendFrame(frame_.get(), channels, frames_);
                const size_t count = frames_.size() / size_t(channels);
                const size_t start = out.size();
                out.resize(start + count * size_t(channels_));
                MapChannels(frames_.data(), count, uint16_t(channels), uint16_t(channels_),
                            out.data() + start);
            }
            ffmpeg::av_frame_unref(frame_.get());
        }
        return Status::Ok();
    }

    // Drops the decoder's buffered frames and state, so the next packet decodes as if from a fresh
    // start.
    void Reset() override { ffmpeg::avcodec_flush_buffers(context_.get()); }

private:
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    int channels_ = 0;
    std::vector<float> frames_;
};

} // namespace

int CodecIdOfFormat(FourCC format) {
    for (const CodecRow& row : kCodecs) {
        if (row.format == format)
            return row.codec;
    }
    // Every other sample description FFmpeg knows ('Opus' and 'ec-3' in MP4...), by libavformat's tags.
    if (format.empty() || !LoadFfmpeg().ok())
        return AV_CODEC_ID_NONE;
    const AVCodecTag* const tables[] = {ffmpeg::avformat_get_mov_audio_tags(), nullptr};
    // A tag missing from the tables gives AV_CODEC_ID_NONE.
    return ffmpeg::av_codec_get_id(tables, MovieFormatTag(format));
}

FourCC FormatOfCodecId(int codecId) {
    for (const CodecRow& row : kCodecs) {
        if (row.codec == codecId)
            return row.format;
    }
    // An id with no table row gives an empty code. Unlike CodecIdOfFormat, this does not consult
    // the tag tables.
    return FourCC();
}

namespace {

AVCodecID PcmCodecOf(const SampleDescription& d) {
    // Uncompressed layouts map by byte width, byte order, sign and float-ness. Eight-byte samples
    // are taken as doubles, and other widths have no codec.
    const PcmSampleLayout layout = SampleLayoutOf(d.format, d.sampleSize, d.formatFlags);
    switch (layout.bytes) {
    case 1:
        return layout.isUnsigned ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S8;
    case 2:
        return layout.bigEndian ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    case 3:
        return layout.bigEndian ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
    case 4:
        if (layout.isFloat)
            return layout.bigEndian ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
        return layout.bigEndian ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
    case 8:
        return layout.bigEndian ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

} // namespace

std::string FormatName(FourCC mediaType, const SampleDescription& d) {
    // Sound goes on even with an empty format, while other media with an empty format get no name.
    // When FFmpeg cannot be loaded, no description gets a name.
    if ((d.format.empty() && mediaType != kSoundMediaType) || !LoadFfmpeg().ok())
        return {};
    AVCodecID id = AV_CODEC_ID_NONE;
    if (mediaType == kSoundMediaType) {
        id = IsUncompressedSoundFormat(d.format) ? PcmCodecOf(d) : AVCodecID(CodecIdOfFormat(d.format));
    } else {
        const AVCodecTag* const tables[] = {ffmpeg::avformat_get_mov_video_tags(), nullptr};
        id = ffmpeg::av_codec_get_id(tables, MovieFormatTag(d.format));
    }
    const AVCodecDescriptor* descriptor = ffmpeg::avcodec_descriptor_get(id);
    // An id with no descriptor or no long name gives an empty string.
    return descriptor && descriptor->long_name ? descriptor->long_name : "";
}

FourCC VideoFormatOfCodecId(int codecId) {
    if (!LoadFfmpeg().ok())
        return FourCC();
    const AVCodecTag* const tables[] = {ffmpeg::avformat_get_mov_video_tags(), nullptr};
    const unsigned tag = ffmpeg::av_codec_get_tag(tables, AVCodecID(codecId));
    // A codec with no movie video tag gives an empty code.
    return tag ? FormatOfFfmpegTag(tag) : FourCC();
}

FourCC FormatOfFfmpegTag(uint32_t tag) {
    uint8_t characters[4];
    StoreLittleEndian(characters, tag);
    // The inverse of MovieFormatTag: the little-endian tag is laid out and reread big-endian.
    return FourCC(LoadBigEndian<uint32_t>(characters));
}

Result<std::unique_ptr<PacketDecoder>> PacketDecoder::Create(const SampleDescription& description) {
    // FFmpeg is loaded before any of its functions are called. A description that cannot be opened
    // returns that status and no decoder.
    VELL_RETURN_IF_ERROR(LoadFfmpeg());
    auto decoder = std::make_unique<FfmpegDecoder>();
    VELL_RETURN_IF_ERROR(decoder->Open(description));
    return std::unique_ptr<PacketDecoder>(std::move(decoder));
}

} // namespace vell::media
