/*
 * Writes a text report of a movie's sound, one CR-terminated line per fact. The report gives the
 * importer format and, for each audible track, its track fields, its media fields and every sample
 * description. A movie with no importer subtype gives kFeatureUnsupported, and one with no audible
 * track gives kNoSoundTrack. Both are checked without any partial report being answered.
 */
#include "media/sound/sound_info.h"

#include "media/framework/sound_formats.h"
#include "media/sound/info_report.h"

namespace vell::sound {
namespace {

void DescribeSample(InfoReport& report, const media::Media& media, const media::SampleDescription& d) {
    report.Line("      Sample Format: %08X\r", d.format.value());
    report.Line("      Number of Channels: %d\r", d.channels);
    // A nonzero bitsPerChannel is printed as it is. For ALAC with zero, formatFlags 1 to 4 select
    // 16, 20, 24 or 32, so flags 2 gives 20. Any other value prints no size line.
    if (d.bitsPerChannel != 0) {
        report.Line("      Sample Size (b): %u\r", d.bitsPerChannel);
    } else if (d.format == media::kFormatAlac) {
        static constexpr int kAlacDepths[] = {16, 20, 24, 32};
        if (d.formatFlags >= 1 && d.formatFlags <= 4)
            report.Line("      Sample Size (b): %d\r", kAlacDepths[d.formatFlags - 1]);
    }
    report.Line("      Sample Rate (Hz): %.0lf\r", d.sampleRate);
    // SoundBitRate is in bits per second, and dividing by 1000 gives kbps. A zero or negative rate
    // is shown as N/A.
    const double bitRate = SoundBitRate(media, d);
    if (bitRate > 0)
        report.Line("      Bit Rate (kbps): %.0lf\r", bitRate / 1000 + 0.5);
    else
        report.Line("      Bit Rate (kbps): N/A\r");
}

} // namespace

Result<std::string> SoundInfoReport(const media::Movie& movie) {
    if (movie.importerSubtype.empty())
        return Status(err::kFeatureUnsupported);
    InfoReport report;
    report.Line("Format: %s\r", CodeText(movie.importerSubtype).c_str());
    int number = 0;
    // Tracks that are not audible are skipped without taking a number, so tracks are numbered 1,
    // 2, … among audible ones only.
    for (const media::Track& track : movie.tracks) {
        if (!track.IsAudible())
            continue;
        ++number;
        report.Line("Track %d\r", number);
        report.Line("  Volume: %d\r", track.volume);
        // Track duration is given in the movie's time scale and media duration in the media's own.
        report.Line("  Duration (s): %s\r", TimeText(track.Duration(), movie.timeScale).c_str());
        report.Line("  Creation Date (ts): %s\r", DateText(track.creationTime).c_str());
        report.Line("  Modification Date (ts): %s\r", DateText(track.modificationTime).c_str());
        report.Line("  Media\r");
        const media::Media& media = *track.media;
        report.Line("    Media Duration (s): %s\r", TimeText(media.Duration(), media.timeScale).c_str());
        report.Line("    Media Creation Date (ts): %s\r", DateText(media.creationTime).c_str());
        report.Line("    Media Modification Date (ts): %s\r", DateText(media.modificationTime).c_str());
        report.Line("    Media Language: %d\r", media.language);
        report.Line("    Media Quality: %d\r", media.quality);
        for (size_t k = 0; k < media.descriptions.size(); ++k) {
            // A blank line separates consecutive sample descriptions, with none before the first.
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
