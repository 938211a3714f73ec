#include "media/framework/ffmpeg_importer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>

#include "media/framework/ffmpeg_codecs.h"
#include "media/framework/importers.h"
#include "media/framework/sound_formats.h"

namespace vell::media {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

struct MemoryInput {
    std::shared_ptr<const Bytes> bytes;
    int64_t position = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const int64_t left = int64_t(input->bytes->size()) - input->position;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(std::min<int64_t>(left, size));
    std::memcpy(buffer, input->bytes->data() + input->position, size_t(n));
    input->position += n;
    return n;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const auto size = int64_t(input->bytes->size());
    if (whence == AVSEEK_SIZE)
        return size;
    int64_t target = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
        target = input->position + offset;
    else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
        target = size + offset;
    if (target < 0 || target > size)
        return -1;
    input->position = target;
    return target;
}

struct FormatContextCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct IoContextDeleter {
    void operator()(AVIOContext* c) const {
        if (c)
            av_freep(&c->buffer);
        avio_context_free(&c);
    }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

FourCC SubtypeOfDemuxer(const char* name) {
    const std::string n = name ? name : "";
    auto has = [&](const char* part) { return n.find(part) != std::string::npos; };
    if (has("mp3"))
        return FourCC("MP3 ");
    if (n == "aac")
        return FourCC("adts");
    if (n == "flac")
        return FourCC("flac");
    if (n == "au")
        return FourCC("ULAW");
    if (n == "ogg")
        return FourCC("OGG ");
    if (n == "caf")
        return FourCC("caff");
    if (n == "wav")
        return FourCC("WAVE");
    if (has("aiff"))
        return FourCC("AIFF");
    if (has("mp4"))
        return FourCC("mpg4");
    return FourCC("ffmp");
}

// The sound format of an FFmpeg PCM codec, with its sample size and flags; empty for others.
FourCC PcmFormatOf(AVCodecID id, uint16_t& bits, uint32_t& flags) {
    switch (id) {
    case AV_CODEC_ID_PCM_U8:
        bits = 8, flags = 0;
        return kFormatRaw;
    case AV_CODEC_ID_PCM_S8:
        bits = 8, flags = kFormatFlagIsSignedInteger;
        return kFormatTwos;
    case AV_CODEC_ID_PCM_S16BE:
        bits = 16, flags = kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger;
        return kFormatTwos;
    case AV_CODEC_ID_PCM_S16LE:
        bits = 16, flags = kFormatFlagIsSignedInteger;
        return kFormatSowt;
    case AV_CODEC_ID_PCM_S24BE:
        bits = 24, flags = kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger;
        return kFormatIn24;
    case AV_CODEC_ID_PCM_S24LE:
        bits = 24, flags = kFormatFlagIsSignedInteger;
        return kFormatIn24;
    case AV_CODEC_ID_PCM_S32BE:
        bits = 32, flags = kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger;
        return kFormatIn32;
    case AV_CODEC_ID_PCM_S32LE:
        bits = 32, flags = kFormatFlagIsSignedInteger;
        return kFormatIn32;
    case AV_CODEC_ID_PCM_F32BE:
        bits = 32, flags = kFormatFlagIsBigEndian | kFormatFlagIsFloat;
        return kFormatFl32;
    case AV_CODEC_ID_PCM_F32LE:
        bits = 32, flags = kFormatFlagIsFloat;
        return kFormatFl32;
    case AV_CODEC_ID_PCM_F64BE:
        bits = 64, flags = kFormatFlagIsBigEndian | kFormatFlagIsFloat;
        return kFormatFl64;
    case AV_CODEC_ID_PCM_F64LE:
        bits = 64, flags = kFormatFlagIsFloat;
        return kFormatFl64;
    default:
        return FourCC();
    }
}

} // namespace

Result<Movie> ImportWithFfmpeg(const std::string& path, std::shared_ptr<const Bytes> bytes,
                               const std::string& name) {
    QuietFfmpegMessages();
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return Status(err::kMemoryFull);
    MemoryInput input{bytes, 0};
    std::unique_ptr<AVIOContext, IoContextDeleter> io;
    if (bytes) {
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        io.reset(avio_alloc_context(buffer, kIoBufferSize, 0, &input, ReadMemory, nullptr, SeekMemory));
        if (!io) {
            av_free(buffer);
            avformat_free_context(raw);
            return Status(err::kMemoryFull);
        }
        raw->pb = io.get();
    }
    if (avformat_open_input(&raw, bytes ? name.c_str() : path.c_str(), nullptr, nullptr) < 0)
        return Status(err::kBadSoundFileFormat, "The file's format is not one of the known sound formats.");
    std::unique_ptr<AVFormatContext, FormatContextCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return Status(err::kBadSoundFileFormat);
    Movie movie;
    movie.importerSubtype = SubtypeOfDemuxer(format->iformat->name);
    if (!bytes)
        movie.filePath = path;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return movie; // no sound: a movie without tracks
    const AVStream* stream = format->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0 || par->ch_layout.nb_channels > 64)
        return Status(err::kBadSoundFormat);
    SampleDescription d;
    d.channels = uint16_t(par->ch_layout.nb_channels);
    d.sampleRate = par->sample_rate;
    d.averageBitRate = uint32_t(std::max<int64_t>(par->bit_rate, 0));
    uint16_t bits = 16;
    uint32_t flags = 0;
    d.format = PcmFormatOf(par->codec_id, bits, flags);
    if (!d.format.empty()) {
        d.sampleSize = bits;
        d.bitsPerChannel = bits;
        d.formatFlags = flags;
    } else {
        d.format = FormatOfCodecId(par->codec_id);
        if (d.format.empty())
            return Status(err::kBadSoundFormat, "The sound's encoding is not supported.");
        d.version = 1;
        d.sampleSize = 16;
        d.compressionId = -2;
        d.framesPerPacket = par->frame_size > 0 ? uint32_t(par->frame_size) : 0;
        d.bytesPerPacket =
            par->block_align > 0 && par->codec_id != AV_CODEC_ID_MP3 ? uint32_t(par->block_align) : 0;
        if (d.format == kFormatAlac && par->extradata_size >= 36)
            d.formatFlags = par->extradata[17] == 16   ? 1
                            : par->extradata[17] == 20 ? 2
                            : par->extradata[17] == 24 ? 3
                                                       : 4;
        if (par->extradata_size > 0)
            d.cookie.assign(par->extradata, par->extradata + par->extradata_size);
    }
    const auto rate = TimeScale(par->sample_rate);
    movie.timeScale = rate;
    Track& track = movie.NewTrack(kSoundMediaType, rate);
    Media& media = *track.media;
    auto data = std::make_shared<Bytes>();
    media.AddDataRef(DataRef::Memory(data, name));
    const uint32_t description = media.AddDescription(d);
    const uint32_t frameBytes = media.descriptions.back().BytesPerFrame();
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet)
        return Status(err::kMemoryFull);
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && packet->size > 0) {
            if (data->size() + size_t(packet->size) > kMaxInMemoryMediaBytes) {
                av_packet_unref(packet.get());
                return Status(err::kMemoryFull, "The sound is too large.");
            }
            const uint64_t offset = data->size();
            data->insert(data->end(), packet->data, packet->data + packet->size);
            if (frameBytes != 0) {
                media.samples.Append(
                    SampleRun{offset, uint32_t(packet->size) / frameBytes, frameBytes, 1, description});
            } else {
                int64_t frames = packet->duration > 0
                                     ? av_rescale_q(packet->duration, stream->time_base, {1, rate})
                                     : int64_t(d.framesPerPacket);
                if (frames <= 0)
                    frames = 1152;
                media.samples.Append(
                    SampleRun{offset, 1, uint32_t(packet->size), uint32_t(frames), description});
            }
        }
        av_packet_unref(packet.get());
    }
    track.InsertMedia(0, 0, media.Duration(), movie.timeScale);
    return movie;
}

} // namespace vell::media
