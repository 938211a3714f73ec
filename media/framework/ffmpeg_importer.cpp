#include "media/framework/ffmpeg_importer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "base/byte_order.h"
#include "base/io.h"

#include "media/framework/ffmpeg_codecs.h"
#include "media/framework/ffmpeg_library.h"
#include "media/framework/importers.h"
#include "media/framework/sound_formats.h"

namespace vell::media {
namespace {

constexpr int kInputBufferBytes = 64 * 1024;

// What FFmpeg reads through our own I/O context: bytes in memory, or a file we opened and checked (so
// that FFmpeg never opens a path itself: a FIFO put in the file's place would block it for good).
struct Input {
    std::shared_ptr<const Bytes> bytes;
    int fd = -1;
    int64_t position = 0;

    int64_t Size() const {
        if (bytes)
            return int64_t(bytes->size());
        struct stat info;
        return fstat(fd, &info) == 0 ? int64_t(info.st_size) : -1;
    }
};

int ReadInput(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<Input*>(opaque);
    if (input->bytes) {
        const int64_t left = int64_t(input->bytes->size()) - input->position;
        if (left <= 0)
            return AVERROR_EOF;
        const int n = int(std::min<int64_t>(left, size));
        std::memcpy(buffer, input->bytes->data() + input->position, size_t(n));
        input->position += n;
        return n;
    }
    const IoOutcome read = PreadAll(input->fd, std::span(buffer, size_t(size)), uint64_t(input->position));
    if (read.done == 0)
        return read.error != 0 ? AVERROR(read.error) : AVERROR_EOF;
    input->position += int64_t(read.done);
    return int(read.done);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<Input*>(opaque);
    const int64_t size = input->Size();
    if (whence == AVSEEK_SIZE)
        return size;
    int64_t target = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR)
        target = input->position + offset;
    else if ((whence & ~AVSEEK_FORCE) == SEEK_END)
        target = size + offset;
    if (target < 0 || size < 0 || target > size)
        return -1;
    input->position = target;
    return target;
}

// A file is read alone: a demuxer that would open others (a playlist's segments, the parts of a
// concatenation, a sequence of images) is given none, so nothing but the checked file (or the bytes)
// is read, and nothing it names can make the import wait on a FIFO or reach out to a server. The
// demuxers that open files through the context are refused here; those that open a context of their
// own inherit a list of allowed protocols that names none.
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}
constexpr char kNoProtocols[] = "none";

struct FormatContextCloser {
    void operator()(AVFormatContext* c) const { ffmpeg::avformat_close_input(&c); }
};
struct IoContextDeleter {
    void operator()(AVIOContext* c) const {
        if (c)
            ffmpeg::av_freep(&c->buffer);
        ffmpeg::avio_context_free(&c);
    }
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

// The FFmpeg PCM codecs: the sound format of each, with its sample size and flags.
struct PcmCodec {
    AVCodecID id;
    FourCC format;
    uint16_t bits;
    uint32_t flags;
};

constexpr PcmCodec kPcmCodecs[] = {
    {AV_CODEC_ID_PCM_U8, kFormatRaw, 8, 0},
    {AV_CODEC_ID_PCM_S8, kFormatTwos, 8, kFormatFlagIsSignedInteger},
    {AV_CODEC_ID_PCM_S16BE, kFormatTwos, 16, kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger},
    {AV_CODEC_ID_PCM_S16LE, kFormatSowt, 16, kFormatFlagIsSignedInteger},
    {AV_CODEC_ID_PCM_S24BE, kFormatIn24, 24, kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger},
    {AV_CODEC_ID_PCM_S24LE, kFormatIn24, 24, kFormatFlagIsSignedInteger},
    {AV_CODEC_ID_PCM_S32BE, kFormatIn32, 32, kFormatFlagIsBigEndian | kFormatFlagIsSignedInteger},
    {AV_CODEC_ID_PCM_S32LE, kFormatIn32, 32, kFormatFlagIsSignedInteger},
    {AV_CODEC_ID_PCM_F32BE, kFormatFl32, 32, kFormatFlagIsBigEndian | kFormatFlagIsFloat},
    {AV_CODEC_ID_PCM_F32LE, kFormatFl32, 32, kFormatFlagIsFloat},
    {AV_CODEC_ID_PCM_F64BE, kFormatFl64, 64, kFormatFlagIsBigEndian | kFormatFlagIsFloat},
    {AV_CODEC_ID_PCM_F64LE, kFormatFl64, 64, kFormatFlagIsFloat},
};

// The sound format of an FFmpeg PCM codec, with its sample size and flags; empty for others.
FourCC PcmFormatOf(AVCodecID id, uint16_t& bits, uint32_t& flags) {
    for (const PcmCodec& codec : kPcmCodecs) {
        if (codec.id == id) {
            bits = codec.bits;
            flags = codec.flags;
            return codec.format;
        }
    }
    return FourCC();
}

// The sound description of an audio stream.
Result<SampleDescription> SoundDescriptionOf(const AVCodecParameters* par) {
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0 ||
        !IsPlausibleChannelCount(uint32_t(par->ch_layout.nb_channels)))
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
        return d;
    }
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
    return d;
}

// The depth of a pixel format as the movie format numbers depths: 8 for a palette, 32 + n for n-bit grey,
// 32 with alpha, else 24.
uint16_t DepthOfPixelFormat(int pixelFormat, int codedBits) {
    const AVPixFmtDescriptor* pixels = ffmpeg::av_pix_fmt_desc_get(AVPixelFormat(pixelFormat));
    if (!pixels)
        return codedBits > 0 && codedBits <= 32 ? uint16_t(codedBits) : 24;
    if (pixels->flags & AV_PIX_FMT_FLAG_PAL)
        return 8;
    const bool alpha = (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    const int colourComponents = pixels->nb_components - (alpha ? 1 : 0);
    if (colourComponents == 1 && !(pixels->flags & AV_PIX_FMT_FLAG_RGB))
        return uint16_t(kGreyDepthBase + std::min(pixels->comp[0].depth, 8));
    return alpha ? 32 : 24;
}

// The video description of a video stream: the movie format's codec type, the size and the depth. The
// compressor name stays empty: the codec's name is FormatName's.
SampleDescription VideoDescriptionOf(const AVCodecParameters* par) {
    SampleDescription d;
    d.format = VideoFormatOfCodecId(par->codec_id);
    if (d.format.empty() && par->codec_tag != 0)
        d.format = FormatOfFfmpegTag(par->codec_tag);
    d.width = uint16_t(std::clamp(par->width, 0, 0xFFFF));
    d.height = uint16_t(std::clamp(par->height, 0, 0xFFFF));
    d.depth = DepthOfPixelFormat(par->format, par->bits_per_coded_sample);
    return d;
}

// The stream's time base as a media time scale and the media units of one of its ticks.
struct MediaClock {
    TimeScale scale = 600;
    int64_t unitsPerTick = 1;
};

MediaClock ClockOf(const AVStream* stream) {
    const AVRational base = stream->time_base;
    if (base.num <= 0 || base.den <= 0)
        return {};
    return {TimeScale(base.den), base.num};
}

// How many media units a packet shows: its own duration, else one frame at the stream's average rate,
// else one unit.
uint32_t VideoSampleDuration(const AVPacket* packet, const AVStream* stream, const MediaClock& clock) {
    int64_t units = packet->duration * clock.unitsPerTick;
    const AVRational rate = stream->avg_frame_rate;
    if (units <= 0 && rate.num > 0 && rate.den > 0)
        units = ffmpeg::av_rescale_q(1, AVRational{rate.den, rate.num}, AVRational{1, clock.scale});
    return uint32_t(std::clamp<int64_t>(units, 1, UINT32_MAX));
}

// The frames an encoder put before and after the sound (an MP3 encoder's delay and padding, Opus's
// pre-skip), as the demuxer states them in its packets' skip-samples data: the first packet names the
// frames to skip from the start, the last ones the frames to discard from their end.
class EncoderTrim {
public:
    // `durationsTrimmed`: the demuxer gives the last packets the durations they keep (Ogg does: its
    // discard counts from the end of all the packet decodes to), so their durations end the sound.
    explicit EncoderTrim(bool durationsTrimmed) : durationsTrimmed_(durationsTrimmed) {}

    // Notes a packet that holds media frames [at, at + frames); `pts` is its time in frames.
    void Note(const AVPacket* packet, int64_t at, int64_t frames, std::optional<int64_t> pts) {
        if (pts && durationsTrimmed_) {
            if (at == 0) {
                firstPts_ = *pts;
                firstFrames_ = frames;
            }
            granuleEnd_ = *pts + frames;
            granuleKnown_ = true;
        }
        size_t size = 0;
        const uint8_t* skip = ffmpeg::av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
        if (skip == nullptr || size < 8)
            return;
        if (at == 0)
            start_ = LoadLE32(skip);
        if (const uint32_t discard = LoadLE32(skip + 4); discard > 0 && !durationsTrimmed_)
            end_ = std::min(end_, at + frames - int64_t(discard));
    }

    // Puts the media of `frames` frames into the track without what the encoder added; whole when
    // that would leave nothing.
    void Insert(Track& track, int64_t frames, TimeScale movieScale) const {
        int64_t end = std::min(end_, frames);
        // Ogg: the last page's granule position ends the sound. The frames of a first packet wholly
        // before time 0 (Vorbis's) decode to nothing, so the sound's frames count from time 0 then. An
        // end earlier than that packet explains (positions that start again, as in a chained stream) is
        // not taken.
        if (const int64_t granule = start_ + granuleEnd_ - std::max<int64_t>(firstPts_, 0);
            granuleKnown_ && granule >= frames - firstFrames_)
            end = std::min(end, granule);
        if (start_ < end)
            track.InsertMedia(0, start_, end - start_, movieScale);
        else
            track.InsertMedia(0, 0, frames, movieScale);
    }

private:
    bool durationsTrimmed_;
    int64_t start_ = 0;
    int64_t end_ = INT64_MAX; // the end of the sound, as far as the packets say
    int64_t firstPts_ = 0;
    int64_t firstFrames_ = 0;
    bool granuleKnown_ = false; // durations are trimmed and the packets have times:
    int64_t granuleEnd_ = 0;    // the end of the last packet in frames
};

// Packets at the end of a sound that are checked by decoding them (after the one before them, so that
// the decoder has settled).
constexpr size_t kCheckedLastPackets = 8;

// The media time up to which the sound decodes: the start of the packets at its end that decode to
// nothing (bytes appended to the file, a last frame cut short), else its duration. A player skips such
// packets, so they must add no silence at the end.
int64_t DecodableEnd(const Media& media, const Bytes& data) {
    const int64_t duration = media.samples.Duration();
    if (media.descriptions.empty())
        return duration;
    // The last packets, each with its bytes and the media time it starts at, latest first.
    struct Packet {
        uint64_t offset;
        uint32_t size;
        int64_t start;
    };
    std::vector<Packet> packets;
    const std::vector<SampleRun>& runs = media.samples.Runs();
    for (size_t run = runs.size(); run-- > 0 && packets.size() <= kCheckedLastPackets;) {
        const SampleRun& r = runs[run];
        for (uint32_t i = r.count; i-- > 0 && packets.size() <= kCheckedLastPackets;)
            packets.push_back({r.offset + uint64_t(i) * r.size, r.size,
                               media.samples.RunStart(run) + int64_t(i) * r.duration});
    }
    Result<std::unique_ptr<PacketDecoder>> decoder = PacketDecoder::Create(media.descriptions.front());
    if (!decoder)
        return duration;
    std::vector<float> frames;
    std::optional<int64_t> end;
    for (auto packet = packets.rbegin(); packet != packets.rend(); ++packet) {
        if (packet->offset + packet->size > data.size())
            return duration;
        frames.clear();
        const auto bytes = std::span(data).subspan(size_t(packet->offset), packet->size);
        if (!(*decoder)->Decode(bytes, frames).ok())
            return duration;
        if (!frames.empty())
            end.reset();
        else if (!end)
            end = packet->start;
    }
    // An end at the first packet checked: none decoded, which says nothing about them.
    return end && *end > packets.back().start ? *end : duration;
}

int FindStream(AVFormatContext* format, AVMediaType type) {
    const int index = ffmpeg::av_find_best_stream(format, type, -1, -1, nullptr, 0);
    // A cover picture of a sound file is not a video track.
    if (index >= 0 && (format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return -1;
    return index;
}

// Demuxes the input; `name` gives FFmpeg's probe the name's extension.
Result<Movie> Import(Input input, const std::string& name) {
    VELL_RETURN_IF_ERROR(LoadFfmpeg());
    const bool inMemory = input.bytes != nullptr;
    auto* buffer = static_cast<uint8_t*>(ffmpeg::av_malloc(kInputBufferBytes));
    std::unique_ptr<AVIOContext, IoContextDeleter> io(
        buffer
            ? ffmpeg::avio_alloc_context(buffer, kInputBufferBytes, 0, &input, ReadInput, nullptr, SeekInput)
            : nullptr);
    if (!io) {
        ffmpeg::av_free(buffer);
        return Status(err::kMemoryFull);
    }
    AVFormatContext* raw = ffmpeg::avformat_alloc_context();
    if (!raw)
        return Status(err::kMemoryFull);
    raw->pb = io.get();
    raw->io_open = RefuseOtherFiles;
    AVDictionary* options = nullptr;
    if (ffmpeg::av_dict_set(&options, "protocol_whitelist", kNoProtocols, 0) < 0) {
        ffmpeg::avformat_free_context(raw);
        return Status(err::kMemoryFull);
    }
    const int opened = ffmpeg::avformat_open_input(&raw, name.c_str(), nullptr, &options);
    ffmpeg::av_dict_free(&options);
    if (opened < 0)
        return Status(err::kBadSoundFileFormat, "The file's format is not one of the known sound formats.");
    std::unique_ptr<AVFormatContext, FormatContextCloser> format(raw);
    if (ffmpeg::avformat_find_stream_info(format.get(), nullptr) < 0)
        return Status(err::kBadSoundFileFormat);
    Movie movie;
    movie.importerSubtype = SubtypeOfDemuxer(format->iformat->name);
    if (!inMemory)
        movie.filePath = name;
    const int soundIndex = FindStream(format.get(), AVMEDIA_TYPE_AUDIO);
    const int videoIndex = FindStream(format.get(), AVMEDIA_TYPE_VIDEO);
    if (soundIndex < 0 && videoIndex < 0)
        return movie; // neither sound nor video: a movie without tracks

    Track* sound = nullptr;
    uint32_t frameBytes = 0;
    uint32_t framesPerPacket = 0;
    TimeScale rate = 0;
    auto data = std::make_shared<Bytes>();
    if (soundIndex >= 0) {
        Result<SampleDescription> d = SoundDescriptionOf(format->streams[soundIndex]->codecpar);
        if (!d)
            return d.status();
        rate = TimeScale(format->streams[soundIndex]->codecpar->sample_rate);
        movie.timeScale = rate;
        sound = &movie.NewTrack(kSoundMediaType, rate);
        sound->media->AddDataRef(DataRef::Memory(data, name));
        sound->media->AddDescription(std::move(*d));
        frameBytes = sound->media->descriptions.back().BytesPerFrame();
        framesPerPacket = sound->media->descriptions.back().framesPerPacket;
    }
    // Video samples keep their sizes and durations, not their bytes: the framework decodes no video, and
    // a reading of them fails (the data reference is empty) rather than giving bytes of another kind.
    Track* video = nullptr;
    MediaClock clock;
    uint64_t videoOffset = 0;
    if (videoIndex >= 0) {
        const AVStream* stream = format->streams[videoIndex];
        clock = ClockOf(stream);
        video = &movie.NewTrack(kVideoMediaType, clock.scale);
        video->media->AddDataRef(DataRef::Memory(std::make_shared<const Bytes>(), name));
        video->media->AddDescription(VideoDescriptionOf(stream->codecpar));
        video->width = uint32_t(video->media->descriptions.back().width) << 16;
        video->height = uint32_t(video->media->descriptions.back().height) << 16;
    }
    // A later NewTrack moves the tracks: the sound track is the first.
    sound = soundIndex >= 0 ? &movie.tracks.front() : nullptr;

    // The sound's packets take at most the file's size: room for them at once spares copying them over
    // and over as they grow (a movie with video takes much less than its file).
    if (sound && !video) {
        const int64_t size = ffmpeg::avio_size(format->pb);
        if (size > 0)
            data->reserve(size_t(std::min<uint64_t>(uint64_t(size), kMaxInMemoryMediaBytes)));
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(ffmpeg::av_packet_alloc());
    if (!packet)
        return Status(err::kMemoryFull);
    EncoderTrim trim(std::strcmp(format->iformat->name, "ogg") == 0);
    while (ffmpeg::av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->size > 0 && packet->stream_index == soundIndex) {
            if (data->size() + size_t(packet->size) > kMaxInMemoryMediaBytes) {
                ffmpeg::av_packet_unref(packet.get());
                return Status(err::kMemoryFull, "The sound is too large.");
            }
            const uint64_t offset = data->size();
            data->insert(data->end(), packet->data, packet->data + packet->size);
            const int64_t at = sound->media->samples.Duration();
            if (frameBytes != 0) {
                sound->media->samples.Append(
                    SampleRun{offset, uint32_t(packet->size) / frameBytes, frameBytes, 1, 1});
            } else {
                const AVStream* stream = format->streams[soundIndex];
                int64_t frames =
                    packet->duration > 0
                        ? ffmpeg::av_rescale_q(packet->duration, stream->time_base, AVRational{1, rate})
                        : int64_t(framesPerPacket);
                if (frames <= 0)
                    frames = 1152;
                sound->media->samples.Append(
                    SampleRun{offset, 1, uint32_t(packet->size), uint32_t(frames), 1});
            }
            const AVStream* stream = format->streams[soundIndex];
            std::optional<int64_t> pts;
            if (packet->pts != AV_NOPTS_VALUE)
                pts = ffmpeg::av_rescale_q(packet->pts, stream->time_base, AVRational{1, rate});
            trim.Note(packet.get(), at, sound->media->samples.Duration() - at, pts);
        } else if (packet->size > 0 && packet->stream_index == videoIndex) {
            const uint32_t duration = VideoSampleDuration(packet.get(), format->streams[videoIndex], clock);
            video->media->samples.Append(SampleRun{videoOffset, 1, uint32_t(packet->size), duration, 1});
            videoOffset += uint64_t(packet->size);
        }
        ffmpeg::av_packet_unref(packet.get());
    }
    for (Track& track : movie.tracks) {
        if (&track == sound)
            trim.Insert(track, frameBytes != 0 ? track.media->Duration() : DecodableEnd(*track.media, *data),
                        movie.timeScale);
        else
            track.InsertMedia(0, 0, track.media->Duration(), movie.timeScale);
    }
    return movie;
}

} // namespace

Result<Movie> ImportFileWithFfmpeg(int fd, const std::string& path) {
    return Import(Input{nullptr, fd, 0}, path);
}

Result<Movie> ImportBytesWithFfmpeg(std::shared_ptr<const Bytes> bytes, const std::string& name) {
    return Import(Input{std::move(bytes), -1, 0}, name);
}

} // namespace vell::media
