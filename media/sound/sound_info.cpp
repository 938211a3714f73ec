#include "media/sound/sound_info.h"

#include <cstdarg>
#include <cstdio>

#include "core/time_text.h"
#include "media/framework/sound_formats.h"

namespace vell::sound {
namespace {

constexpr size_t kLineSize = 256;

class Report {
public:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[kLineSize];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        text_ += line;
        if (text_.size() > kMaxSoundReportBytes)
            text_.resize(kMaxSoundReportBytes);
    }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

std::string Time(media::TimeValue value, media::TimeScale scale) {
    char text[64];
    FormatTimeValue(value, scale, text, sizeof text);
    return text;
}

std::string Date(uint32_t seconds) {
    char text[64];
    FormatDateTime1904(seconds, text, sizeof text);
    return text;
}

std::string CodeText(FourCC code) {
    std::string text = code.Text();
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    return text;
}

// Bits per second of the description: from its fixed layout, else what the container states, else the
// media's data over its duration; 0 when none of these gives one.
double BitRate(const media::Media& media, const media::SampleDescription& d) {
    if (const uint32_t frameBytes = d.BytesPerFrame())
        return double(frameBytes) * 8 * d.sampleRate;
    if (d.bytesPerPacket && d.framesPerPacket)
        return double(d.bytesPerPacket) * 8 * d.sampleRate / d.framesPerPacket;
    if (d.averageBitRate)
        return d.averageBitRate;
    if (media.Duration() > 0 && media.timeScale > 0)
        return double(media.samples.DataSize()) * 8 * media.timeScale / double(media.Duration());
    return 0;
}

void DescribeSample(Report& report, const media::Media& media, const media::SampleDescription& d) {
    report.Line("      Sample Format: %08X\r", d.format.value());
    report.Line("      Number of Channels: %d\r", d.channels);
    if (d.bitsPerChannel != 0) {
        report.Line("      Sample Size (b): %u\r", d.bitsPerChannel);
    } else if (d.format == media::kFormatAlac) {
        static constexpr int kAlacDepths[] = {16, 20, 24, 32};
        if (d.formatFlags >= 1 && d.formatFlags <= 4)
            report.Line("      Sample Size (b): %d\r", kAlacDepths[d.formatFlags - 1]);
    }
    report.Line("      Sample Rate (Hz): %.0lf\r", d.sampleRate);
    const double bitRate = BitRate(media, d);
    if (bitRate > 0)
        report.Line("      Bit Rate (kbps): %.0lf\r", bitRate / 1000 + 0.5);
    else
        report.Line("      Bit Rate (kbps): N/A\r");
}

} // namespace

Result<std::string> SoundInfoReport(const media::Movie& movie) {
    if (movie.importerSubtype.empty())
        return Status(err::kFeatureUnsupported);
    Report report;
    report.Line("Format: %s\r", CodeText(movie.importerSubtype).c_str());
    int number = 0;
    for (const media::Track& track : movie.tracks) {
        if (!track.IsAudible())
            continue;
        ++number;
        report.Line("Track %d\r", number);
        report.Line("  Volume: %d\r", track.volume);
        report.Line("  Duration (s): %s\r", Time(track.Duration(), movie.timeScale).c_str());
        report.Line("  Creation Date (ts): %s\r", Date(track.creationTime).c_str());
        report.Line("  Modification Date (ts): %s\r", Date(track.modificationTime).c_str());
        report.Line("  Media\r");
        const media::Media& media = *track.media;
        report.Line("    Media Duration (s): %s\r", Time(media.Duration(), media.timeScale).c_str());
        report.Line("    Media Creation Date (ts): %s\r", Date(media.creationTime).c_str());
        report.Line("    Media Modification Date (ts): %s\r", Date(media.modificationTime).c_str());
        report.Line("    Media Language: %d\r", media.language);
        report.Line("    Media Quality: %d\r", media.quality);
        for (size_t k = 0; k < media.descriptions.size(); ++k) {
            if (k > 0)
                report.Line("\r");
            report.Line("    Sample Description %zu\r", k + 1);
            DescribeSample(report, media, media.descriptions[k]);
        }
    }
    if (number == 0)
        return Status(err::kNoSoundTrack);
    return report.Take();
}

} // namespace vell::sound
