// A program linked with the static media libraries of media-libs.sh, which media_libs_smoke_test.py runs
// under Wine and compares with what the Linux tools read from the same files:
//   media_libs_smoke versions       "<package> <version>" of the libraries that report one at run time,
//                                   and "ffmpeg-licence <FFmpeg's licence>"
//   media_libs_smoke decode IN OUT  decodes IN's sound with FFmpeg: "codec", "format" (the packed sample
//                                   format), "rate" and "channels" lines; OUT gets the samples interleaved
//   media_libs_smoke jpeg IN OUT    decodes the JPEG IN to RGB with libjpeg: "size <width> <height>"; OUT
//                                   gets the pixels as a PNG written with libpng
//   media_libs_smoke title IN       "title <the title TagLib reads from IN>"
// Paths are taken as the system passes them (UTF-16) and reach each library in the form it opens.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <lame/lame.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libxml/parser.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
}
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

int Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

// A version number held as major * 10000 + minor * 100 + micro, dotted.
std::string Dotted(long number) {
    return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
           std::to_string(number % 100);
}

int Versions() {
    std::printf("ffmpeg %s\n", av_version_info());
    std::printf("ffmpeg-licence %s\n", avcodec_license());
    std::printf("lame %s\n", get_lame_version());
    std::printf("libpng1.6 %s\n", Dotted(long(png_access_version_number())).c_str());
    std::printf("libxml2 %s\n", Dotted(std::stol(xmlParserVersion)).c_str());
    std::printf("openjpeg2 %s\n", opj_version());
    // "LIBTIFF, Version 4.5.0\n<copyright>"
    const std::string tiff = TIFFGetVersion();
    const size_t start = tiff.find("Version ") + 8;
    std::printf("tiff %s\n", tiff.substr(start, tiff.find('\n') - start).c_str());
    return 0;
}

// Appends a frame's samples, channels interleaved, in the packed form of its sample format.
void AppendInterleaved(const AVFrame& frame, std::vector<uint8_t>& out) {
    const auto format = AVSampleFormat(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const size_t bytes = size_t(av_get_bytes_per_sample(format));
    const size_t samples = size_t(frame.nb_samples);
    if (!av_sample_fmt_is_planar(format)) {
        out.insert(out.end(), frame.extended_data[0],
                   frame.extended_data[0] + samples * size_t(channels) * bytes);
        return;
    }
    for (size_t i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const uint8_t* sample = frame.extended_data[c] + i * bytes;
            out.insert(out.end(), sample, sample + bytes);
        }
    }
}

int Decode(const wchar_t* in, const wchar_t* out) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, Utf8(in).c_str(), nullptr, nullptr) < 0)
        return Fail("FFmpeg cannot open the input");
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return Fail("FFmpeg finds no stream information");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return Fail("no sound stream with a decoder");
    std::unique_ptr<AVCodecContext, CodecContextFreer> decoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!decoder || !frame || !packet ||
        avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0)
        return Fail("the decoder cannot be made");
    decoder->pkt_timebase = input->streams[stream]->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return Fail("the decoder does not open");
    std::vector<uint8_t> samples;
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            AppendInterleaved(*frame, samples);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) == 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    File file(_wfopen(out, L"wb"));
    if (!file || std::fwrite(samples.data(), 1, samples.size(), file.get()) != samples.size())
        return Fail("the samples cannot be written");
    std::printf("codec %s\n", avcodec_get_name(decoder->codec_id));
    std::printf("format %s\n", av_get_sample_fmt_name(av_get_packed_sample_fmt(decoder->sample_fmt)));
    std::printf("rate %d\n", decoder->sample_rate);
    std::printf("channels %d\n", decoder->ch_layout.nb_channels);
    return 0;
}

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;
};

// libjpeg's default error handler ends the program on a damaged file, which the test then sees.
Picture ReadJpeg(FILE* file) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Picture picture{info.output_width, info.output_height, {}};
    const size_t row = size_t(info.output_width) * 3;
    picture.rgb.resize(row * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = picture.rgb.data() + row * info.output_scanline;
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

bool WritePng(FILE* file, const Picture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgb.data() + size_t(y) * picture.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

int JpegToPng(const wchar_t* in, const wchar_t* out) {
    File input(_wfopen(in, L"rb"));
    if (!input)
        return Fail("the JPEG cannot be opened");
    const Picture picture = ReadJpeg(input.get());
    File output(_wfopen(out, L"wb"));
    if (!output || !WritePng(output.get(), picture))
        return Fail("the PNG cannot be written");
    std::printf("size %u %u\n", picture.width, picture.height);
    return 0;
}

int Title(const wchar_t* in) {
    const TagLib::FileRef file(in);
    if (file.isNull() || !file.tag())
        return Fail("TagLib reads no tag");
    std::printf("title %s\n", file.tag()->title().to8Bit(true).c_str());
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"versions" && argc == 2)
        return Versions();
    if (command == L"decode" && argc == 4)
        return Decode(argv[2], argv[3]);
    if (command == L"jpeg" && argc == 4)
        return JpegToPng(argv[2], argv[3]);
    if (command == L"title" && argc == 3)
        return Title(argv[2]);
    return Fail("usage: media_libs_smoke versions | decode IN OUT | jpeg IN OUT | title IN");
}
