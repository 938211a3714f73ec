#include "media/movies/movie_info.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "core/texts/safe_strings.h"
#include "files/paths/path_utilities.h"
#include "media/framework/box_reader.h"
#include "media/framework/ffmpeg_codecs.h"
#include "media/framework/fixed_point.h"
#include "media/framework/sound_formats.h"
#include "media/movies/channel_layout_text.h"

namespace vell::movies {
namespace {

using media::Media;
using media::Movie;
using media::SampleDescription;
using media::Track;
using sound::InfoReport;

// The movie's file as a full path in UTF-8; none for a movie that lives in memory or a path that cannot
// be shown.
std::optional<std::string> LocationText(const std::string& path) {
    std::error_code error;
    // As UTF-8 both ways: a narrow path on Windows would be taken in the ANSI code page.
    const std::filesystem::path full =
        std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error)
        return std::nullopt;
    const std::u8string normal = full.lexically_normal().u8string();
    std::optional<std::string> text = files::SystemTextToUTF8(std::string(normal.begin(), normal.end()));
    if (!text || text->size() > kMaxLocationBytes)
        return std::nullopt;
    return text;
}

void LocationLine(const Movie& movie, InfoReport& report) {
    if (!movie.filePath) {
        report.WideLine("  Location: N/A\r");
        return;
    }
    if (std::optional<std::string> location = LocationText(*movie.filePath))
        report.WideLine("  Location: %s\r", location->c_str());
}

// The name of a video description's codec: the framework's name for its codec type, else the name the
// file gives its compressor; empty when there is neither.
std::string VideoFormatName(const Media& media, const SampleDescription& d) {
    std::string name = media::FormatName(media.type, d);
    if (name.empty() && files::IsValidUTF8(d.compressorName))
        name = d.compressorName;
    name.resize(Utf8PrefixLength(name.data(), name.size(), kMaxVideoFormatNameBytes));
    return name;
}

void DepthLine(int depth, InfoReport& report) {
    if (depth < 1)
        report.Line("    Depth: N/A\r");
    else if (depth <= 32)
        report.Line("    Depth (bits): %d\r", depth);
    else if (depth <= 40)
        report.Line("    Depth (bits): %d\r", depth - media::kGreyDepthBase);
    else
        report.Line("    Depth: Unknown\r");
}

bool HasFrameRate(const Track& track) {
    return track.media &&
           (track.media->type == media::kVideoMediaType || track.media->type == media::kMpegMediaType);
}

// Frames per second of a media as a 16.16 number: its sample count over its duration. None for a media
// of no duration.
std::optional<double> FrameRateOf(const Media& media) {
    if (media.Duration() <= 0)
        return std::nullopt;
    const double rate = double(media.samples.SampleCount()) * media.timeScale / double(media.Duration());
    return media::FromFixed(media::ToFixed(rate));
}

// The frame rate of the first enabled track that has one, or when that has no frames of the first
// enabled visual track; none without either.
std::optional<double> StaticFrameRate(const Movie& movie) {
    for (const Track& track : movie.tracks) {
        if (track.enabled && HasFrameRate(track)) {
            if (track.media->samples.SampleCount() > 0)
                return FrameRateOf(*track.media);
            break;
        }
    }
    for (const Track& track : movie.tracks) {
        if (track.enabled && track.IsVisual())
            return FrameRateOf(*track.media);
    }
    return std::nullopt;
}

const Track* FirstDescribedVisualTrack(const Movie& movie) {
    for (const Track& track : movie.tracks) {
        if (track.IsVisual() && !track.media->descriptions.empty())
            return &track;
    }
    return nullptr;
}

void VideoBlock(const Movie& movie, uint64_t dataSize, InfoReport& report) {
    report.Line("  Video\r");
    if (const Track* track = FirstDescribedVisualTrack(movie)) {
        const SampleDescription& d = track->media->descriptions.front();
        report.Line("    Width (pt): %d\r", d.width);
        report.Line("    Height (pt): %d\r", d.height);
        DepthLine(d.depth, report);
        report.Line("    Sample Format: %08X\r", d.format.value());
        const std::string name = VideoFormatName(*track->media, d);
        if (name.empty())
            report.Line("    Sample Format Description: N/A\r");
        else
            report.Line("    Sample Format Description: %s\r", name.c_str());
    } else {
        report.Line("    Width (pt): N/A\r");
        report.Line("    Height (pt): N/A\r");
        report.Line("    Depth: N/A\r");
        report.Line("    Sample Format: %08X\r", 0u);
        report.Line("    Sample Format Description: N/A\r");
    }
    if (std::optional<double> rate = StaticFrameRate(movie))
        report.Line("    Static Frame Rate: %.2lf\r", *rate);
    else
        report.Line("    Static Frame Rate: N/A\r");
    const media::TimeValue duration = movie.Duration();
    const uint64_t bytesPerSecond =
        duration > 0 ? media::MultiplyDivide(dataSize, uint64_t(movie.timeScale), uint64_t(duration)) : 0;
    report.Line("    Data Rate (kbps): %.2lf\r", double(bytesPerSecond) * 8 / 1000);
}

// The description as a version-1 description: a version-0 description gets the compression id of its
// format (none for uncompressed frames, fixed for packets of one size, else variable).
SampleDescription AsVersion1(const SampleDescription& d) {
    SampleDescription v1 = d;
    if (d.version == 0) {
        v1.version = 1;
        v1.compressionId = media::IsUncompressedSoundFormat(d.format) ? 0 : d.bytesPerPacket != 0 ? -1 : -2;
    }
    return v1;
}

const char* CompressionTypeText(int16_t compressionId) {
    switch (compressionId) {
    case 0:
        return "Not compressed";
    case -1:
        return "Fixed compression";
    case -2:
        return "Variable compression";
    default:
        return "Unknown";
    }
}

// The average bytes per second of the WAVE format record a description carries in its 'wave'
// extension: the 'frma' atom names the carried format, whose atom holds the record.
std::optional<uint32_t> WaveRecordBytesPerSecond(std::span<const uint8_t> extensions) {
    std::optional<media::Box> wave = media::FindChild(extensions, FourCC("wave"));
    if (!wave)
        return std::nullopt;
    std::optional<media::Box> frma = media::FindChild(wave->body, FourCC("frma"));
    if (!frma || frma->body.size() < 4)
        return std::nullopt;
    std::optional<media::Box> record = media::FindChild(wave->body, FourCC(LoadBE32(frma->body.data())));
    if (!record || record->body.size() < 12)
        return std::nullopt;
    return LoadLE32(record->body.data() + 8);
}

// What the sound block writes for a format: the sample size line (none when 0) and how the bit rate is
// found.
enum class BitRateSource { kNone, kFrames, kWaveRecord, kCompressor };
struct SoundFormatRule {
    bool known = false;
    uint32_t sampleSize = 0;
    BitRateSource bitRate = BitRateSource::kNone;
    uint32_t divisor = 1; // MACE: the frames' bit rate over its compression ratio
};

SoundFormatRule RuleOf(const SampleDescription& d) {
    const FourCC f = d.format;
    const uint32_t size = d.sampleSize;
    if (f.empty() || f == media::kFormatNone || f == media::kFormatRaw || f == media::kFormatSowt ||
        f == media::kFormatTwos)
        return {true, size, BitRateSource::kFrames};
    if (f == media::kFormatMp3 || f == FourCC(0x6D730055))
        return {true, size, BitRateSource::kWaveRecord};
    if (f == media::kFormatMace3)
        return {true, size, BitRateSource::kFrames, 3};
    if (f == media::kFormatMace6)
        return {true, size, BitRateSource::kFrames, 6};
    if (f == FourCC("QDM2") || f == FourCC("QDMC") || f == FourCC("Qclp") || f == media::kFormatIma4 ||
        f == media::kFormatAac || f == FourCC(0x6D730002) || f == FourCC(0x6D730011))
        return {true, size, BitRateSource::kCompressor};
    if (f == media::kFormatAlaw || f == media::kFormatUlaw)
        return {true, 8, BitRateSource::kCompressor};
    if (f == FourCC("dvca"))
        return {true, size, BitRateSource::kNone};
    if (f == media::kFormatFl32 || f == media::kFormatIn32)
        return {true, 32, BitRateSource::kFrames};
    if (f == media::kFormatFl64)
        return {true, 64, BitRateSource::kFrames};
    if (f == media::kFormatIn24)
        return {true, 24, BitRateSource::kFrames};
    return {};
}

// Bits per second by the rule.
double BitRateOf(const SoundFormatRule& rule, const Media& media, const SampleDescription& d, double rate) {
    switch (rule.bitRate) {
    case BitRateSource::kFrames:
        return double(d.channels) * rule.sampleSize * rate / rule.divisor;
    case BitRateSource::kWaveRecord:
        if (std::optional<uint32_t> bytes = WaveRecordBytesPerSecond(d.extra))
            return double(*bytes) * 8;
        return sound::SoundBitRate(media, d);
    case BitRateSource::kCompressor:
        return sound::SoundBitRate(media, d);
    case BitRateSource::kNone:
        break;
    }
    return 0;
}

void SoundBlock(const Movie& movie, InfoReport& report) {
    report.Line("  Audio\r");
    const Track* track = movie.FirstSoundTrack();
    if (!track || track->media->descriptions.empty())
        return;
    const SampleDescription& stored = track->media->descriptions.front();
    if (stored.version > 1)
        return;
    const SampleDescription d = AsVersion1(stored);
    report.Line("    Sample Format: %08X\r", d.format.value());
    const std::string name = media::FormatName(media::kSoundMediaType, d);
    if (name.empty())
        report.Line("    Sample Format Description: N/A\r");
    else
        report.Line("    Sample Format Description: %.*s\r", int(name.size()), name.c_str());
    report.Line("    Compression Type: %s\r", CompressionTypeText(d.compressionId));
    const SoundFormatRule rule = RuleOf(d);
    if (!rule.known)
        return;
    // The rate as the description's unsigned 16.16 number holds it.
    const double rate = std::floor(d.sampleRate * media::kFixedOne) / media::kFixedOne;
    report.Line("    Sample Rate (Hz): %.0lf\r", rate);
    report.Line("    Sample Size (b): %u\r", rule.sampleSize);
    report.Line("    Channels: %d\r", d.channels);
    ChannelLayoutDescription(d.channelLayout ? *d.channelLayout : LayoutForChannelCount(d.channels), report);
    if (rule.bitRate == BitRateSource::kNone)
        return;
    const double kilobits = BitRateOf(rule, *track->media, d, rate) / 1000;
    if (kilobits > 0)
        report.Line("    Bit Rate (kbps): %.2lf\r", kilobits);
    else
        report.Line("    Bit Rate (kbps): N/A\r");
}

} // namespace

void ChannelLayoutDescription(const media::ChannelLayout& layout, InfoReport& report) {
    report.Line("    Channel Layout: %s\r", ChannelLayoutText(layout).c_str());
}

Result<std::string> MovieInfoReport(const Movie& movie) {
    InfoReport report;
    report.WideLine("Movie\r");
    LocationLine(movie, report);
    const uint64_t dataSize = media::MovieDataSize(movie, 0, movie.Duration());
    report.WideLine("  Size (KB): %.1lf\r", double(dataSize) / 1024);
    report.WideLine("  Duration (s): %s\r", sound::TimeText(movie.Duration(), movie.timeScale).c_str());
    VideoBlock(movie, dataSize, report);
    SoundBlock(movie, report);
    return report.Take();
}

} // namespace vell::movies
