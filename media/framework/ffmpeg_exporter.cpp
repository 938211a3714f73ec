/*
 * Holds the exporters whose sound FFmpeg encodes, each set up with a muxer name, an encoder name
 * and a default bit rate. Export checks the settings, opens the output file and builds an encoder
 * and a muxer that writes through WriteToFd and SeekFd. Encode then renders the movie as
 * interleaved 16-bit samples, converts them to the encoder's sample format and sends them in
 * encoder-sized frames, and Drain writes each finished packet. FfmpegExporters returns the five
 * exporters, which are built once and shared.
 */
#include "media/framework/ffmpeg_exporter.h"

#include <cerrno>
#include <unistd.h>

#include "base/io.h"
#include "media/framework/ffmpeg_codecs.h"
#include "media/framework/ffmpeg_library.h"
#include "media/framework/output_file.h"
#include "media/framework/renderer.h"

namespace vell::media {
namespace {

// Size of the av_malloc buffer handed to the I/O context; the context then owns it, and Deleters
// frees it.
constexpr int kOutputBufferBytes = 64 * 1024;
// Frames rendered per Render call; the block holds this many frames times the channel count of
// int16 samples.
constexpr size_t kEncodeBlockFrames = 8192;

// Each overload frees one FFmpeg object for a unique_ptr. The output format context is freed, not
// closed, because its pb belongs to the separate io pointer.
struct Deleters {
    void operator()(AVCodecContext* c) const { ffmpeg::avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { ffmpeg::av_frame_free(&f); }
    void operator()(AVPacket* p) const { ffmpeg::av_packet_free(&p); }
    void operator()(SwrContext* s) const { ffmpeg::swr_free(&s); }
    void operator()(AVFormatContext* f) const { ffmpeg::avformat_free_context(f); }
    // avio_context_free leaves the buffer alone, so the context's current buffer is freed first.
    void operator()(AVIOContext* c) const {
        if (c)
            ffmpeg::av_freep(&c->buffer);
        ffmpeg::avio_context_free(&c);
    }
};

// A short write counts as failure: FFmpeg gets AVERROR(EIO), never a partial count.
int WriteToFd(void* opaque, uint8_t* buffer, int size) {
    const int fd = *static_cast<int*>(opaque);
    return WriteAll(fd, buffer, size_t(size)).Complete(size_t(size)) ? size : AVERROR(EIO);
}

// AVSEEK_SIZE is refused with -1. AVSEEK_FORCE is masked off because lseek knows only SEEK_SET,
// SEEK_CUR and SEEK_END.
int64_t SeekFd(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence == AVSEEK_SIZE)
        return -1;
    return lseek(fd, offset, whence & ~AVSEEK_FORCE);
}

// One exporter per output format; Exporter's own fields describe it, and the private fields name
// what Export looks up.
class FfmpegExporter final : public Exporter {
public:
    FfmpegExporter(FourCC code, const char* displayName, const char* infoText, const char* muxer,
                   const char* encoder, const char* ext, uint32_t defaultBitRate, bool fixedRate8k = false)
        : muxer_(muxer), encoder_(encoder), defaultBitRate_(defaultBitRate), fixedRate8k_(fixedRate8k) {
        subtype = code;
        manufacturer = FourCC("soun");
        name = displayName;
        info = infoText;
        fileType = code;
        extension = ext;
        mediaTypes = {kSoundMediaType};
    }

    // fixedRate8k forces 8000 Hz mono; the other defaults are those of ExportSettings.
    ExportSettings DefaultSettings() const override {
        ExportSettings s;
        s.bitRate = defaultBitRate_;
        if (fixedRate8k_)
            s.sampleRate = 8000, s.channels = 1;
        return s;
    }

    // Accepts 8000 to 96000 Hz, one or two channels and a bit rate up to 1,000,000. A bit rate of
    // 0 passes.
    Status Validate(const ExportSettings& s) const override {
        if (s.sampleRate < 8000 || s.sampleRate > 96000 || s.channels < 1 || s.channels > 2 ||
            s.bitRate > 1000000)
            return Status(err::kParamError, "The settings do not suit this format.");
        return Status::Ok();
    }

    Status Export(const Movie& movie, const std::string& path, const ExportSettings& s) const override {
        VELL_RETURN_IF_ERROR(Validate(s));
        VELL_RETURN_IF_ERROR(LoadFfmpeg());
        const AVCodec* codec = ffmpeg::avcodec_find_encoder_by_name(encoder_);
        const AVOutputFormat* muxer = ffmpeg::av_guess_format(muxer_, nullptr, nullptr);
        if (!codec || !muxer)
            return Status(err::kBadComponentType, "This format's encoder is not installed.");
        OutputFile out;
        VELL_RETURN_IF_ERROR(out.Open(path));
        // A local copy, because the I/O context's opaque pointer points at it. It is declared
        // before io, so it outlives io.
        int fd = out.fd();
        std::unique_ptr<AVCodecContext, Deleters> encoder(ffmpeg::avcodec_alloc_context3(codec));
        if (!encoder)
            return Status(err::kMemoryFull);
        encoder->sample_rate = int(s.sampleRate);
        ffmpeg::av_channel_layout_default(&encoder->ch_layout, s.channels);
        // The encoder's first listed sample format, or S16 when it lists none. Encode converts
        // into this format.
        encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // Settings win over the default. With both 0 (the flac entry with bitRate 0), the codec's
        // own bit rate stays.
        if (s.bitRate > 0 || defaultBitRate_ > 0)
            encoder->bit_rate = s.bitRate > 0 ? s.bitRate : defaultBitRate_;
        AVFormatContext* rawFormat = nullptr;
        if (ffmpeg::avformat_alloc_output_context2(&rawFormat, muxer, nullptr, nullptr) < 0)
            return Status(err::kMemoryFull);
        std::unique_ptr<AVFormatContext, Deleters> format(rawFormat);
        // This must be set before avcodec_open2, so the encoder puts its header into extradata and
        // not into the stream.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (ffmpeg::avcodec_open2(encoder.get(), codec, nullptr) < 0)
            return Status(err::kParamError, "The encoder does not take these settings.");
        AVStream* stream = ffmpeg::avformat_new_stream(format.get(), nullptr);
        if (!stream || ffmpeg::avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
            return Status(err::kMemoryFull);
        // Samples as ticks. avformat_write_header may change this base, which is why Drain
        // rescales each packet to the stream's base.
        stream->time_base = AVRational{1, encoder->sample_rate};
        auto* buffer = static_cast<uint8_t*>(ffmpeg::av_malloc(kOutputBufferBytes));
        std::unique_ptr<AVIOContext, Deleters> io(
            ffmpeg::avio_alloc_context(buffer, kOutputBufferBytes, 1, &fd, nullptr, WriteToFd, SeekFd));
        if (!io) {
            // No context took the buffer, so it is freed alone.
            ffmpeg::av_free(buffer);
            return Status(err::kMemoryFull);
        }
        format->pb = io.get();
        // Tells FFmpeg that pb is the caller's; the io pointer frees it.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (ffmpeg::avformat_write_header(format.get(), nullptr) < 0)
            return Status(err::kIOError, "Could not write the file's header.");
        VELL_RETURN_IF_ERROR(Encode(movie, s, *encoder, *format, *stream));
        if (ffmpeg::av_write_trailer(format.get()) < 0)
            return Status(err::kIOError, "Could not finish the file.");
        // Write errors from WriteToFd are only recorded in io->error, so it is checked after the
        // last flush.
        ffmpeg::avio_flush(io.get());
        if (io->error < 0)
            return Status(err::kIOError, "Could not write the file.");
        // The file is committed only after every step above succeeded.
        return out.Commit();
    }

private:
    // Moves every ready packet to the muxer. EAGAIN (the encoder needs more input) and EOF (after
    // the flush) both end the loop.
    Status Drain(AVCodecContext& encoder, AVFormatContext& format, AVStream& stream, AVPacket* packet) const {
        for (;;) {
            const int got = ffmpeg::avcodec_receive_packet(&encoder, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return Status::Ok();
            if (got < 0)
                return Status(err::kInternalMediaError, "The encoder failed.");
            ffmpeg::av_packet_rescale_ts(packet, encoder.time_base, stream.time_base);
            packet->stream_index = stream.index;
            if (ffmpeg::av_interleaved_write_frame(&format, packet) < 0)
                return Status(err::kIOError, "Could not write the file.");
        }
    }

    // Renders the whole movie at the chosen rate and channels. The resampler keeps layout and rate
    // and changes only the sample format, and it buffers between calls.
    Status Encode(const Movie& movie, const ExportSettings& s, AVCodecContext& encoder,
                  AVFormatContext& format, AVStream& stream) const {
        Result<std::unique_ptr<Renderer>> renderer =
            Renderer::Create(movie, RenderFormat{s.sampleRate, s.channels}, 0, movie.Duration());
        if (!renderer)
            return renderer.status();
        SwrContext* rawSwr = nullptr;
        if (ffmpeg::swr_alloc_set_opts2(&rawSwr, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate,
                                        &encoder.ch_layout, AV_SAMPLE_FMT_S16, encoder.sample_rate, 0,
                                        nullptr) < 0 ||
            ffmpeg::swr_init(rawSwr) < 0) {
            ffmpeg::swr_free(&rawSwr);
            return Status(err::kInternalMediaError);
        }
        std::unique_ptr<SwrContext, Deleters> swr(rawSwr);
        std::unique_ptr<AVFrame, Deleters> frame(ffmpeg::av_frame_alloc());
        std::unique_ptr<AVPacket, Deleters> packet(ffmpeg::av_packet_alloc());
        if (!frame || !packet)
            return Status(err::kMemoryFull);
        // A frame_size of 0 means the encoder takes any frame length, so 4096 is used.
        const int frameSize = encoder.frame_size > 0 ? encoder.frame_size : 4096;
        std::vector<int16_t> block(kEncodeBlockFrames * s.channels);
        int64_t pts = 0;
        bool end = false;
        while (!end) {
            Result<size_t> n = (*renderer)->Render(block);
            if (!n)
                return n.status();
            const uint8_t* in = reinterpret_cast<const uint8_t*>(block.data());
            // Zero rendered frames marks the end. A null input to swr_convert then flushes what
            // the resampler holds.
            if (*n == 0)
                end = true;
            if (ffmpeg::swr_convert(swr.get(), nullptr, 0, end ? nullptr : &in, int(*n)) < 0)
                return Status(err::kInternalMediaError);
            // Whole encoder frames while there are, the rest at the end.
            while (ffmpeg::swr_get_out_samples(swr.get(), 0) >= frameSize ||
                   (end && ffmpeg::swr_get_out_samples(swr.get(), 0) > 0)) {
                // These are set again each pass because av_frame_unref clears them.
                frame->nb_samples = frameSize;
                frame->format = encoder.sample_fmt;
                frame->sample_rate = encoder.sample_rate;
                ffmpeg::av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout);
                if (ffmpeg::av_frame_get_buffer(frame.get(), 0) < 0)
                    return Status(err::kMemoryFull);
                // At the end fewer samples may come back than asked for. For example, 500 buffered
                // samples with frameSize 1152 give a last frame of 500.
                const int got = ffmpeg::swr_convert(swr.get(), frame->extended_data, frameSize, nullptr, 0);
                if (got <= 0) {
                    ffmpeg::av_frame_unref(frame.get());
                    break;
                }
                frame->nb_samples = got;
                // pts counts the samples sent before this frame: 0, then 1152, 2304 and so on.
                frame->pts = pts;
                pts += got;
                if (ffmpeg::avcodec_send_frame(&encoder, frame.get()) < 0) {
                    ffmpeg::av_frame_unref(frame.get());
                    return Status(err::kInternalMediaError, "The encoder failed.");
                }
                ffmpeg::av_frame_unref(frame.get());
                VELL_RETURN_IF_ERROR(Drain(encoder, format, stream, packet.get()));
            }
        }
        // A null frame starts draining, so the following Drain ends on AVERROR_EOF.
        ffmpeg::avcodec_send_frame(&encoder, nullptr);
        return Drain(encoder, format, stream, packet.get());
    }

    const char* muxer_;
    const char* encoder_;
    uint32_t defaultBitRate_;
    bool fixedRate8k_;
};

} // namespace

// The exporters are built on the first call and live for the program. The m4a exporter uses the
// ipod muxer and is listed first.
const std::vector<const Exporter*>& FfmpegExporters() {
    static const FfmpegExporter mp3(FourCC("MP3 "), "MP3", "Export a QuickTime Movie to an MP3 file", "mp3",
                                    "libmp3lame", "mp3", 128000);
    static const FfmpegExporter m4a(FourCC("M4A "), "MPEG-4 Audio",
                                    "Export a QuickTime Movie to an MPEG-4 audio file", "ipod", "aac", "m4a",
                                    128000);
    static const FfmpegExporter flac(FourCC("flac"), "FLAC", "Export a QuickTime Movie to a FLAC file",
                                     "flac", "flac", "flac", 0);
    static const FfmpegExporter au(FourCC("ULAW"), "mu-Law", "Export a QuickTime Movie to a Sun audio file",
                                   "au", "pcm_mulaw", "au", 0);
    static const FfmpegExporter caf(FourCC("caff"), "Core Audio Format",
                                    "Export a QuickTime Movie to a CAF file", "caf", "pcm_s16be", "caf", 0);
    static const std::vector<const Exporter*> all{&m4a, &mp3, &flac, &au, &caf};
    return all;
}

} // namespace vell::media
