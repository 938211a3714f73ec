/*
 * Builds report text line by line. Line and WideLine only pick a buffer size and hand their
 * arguments to Append. Append formats into a fresh buffer, restores a cut line's closing CR,
 * appends the line, and caps the whole text at kMaxInfoReportBytes on a UTF-8 boundary. The free
 * functions format times, dates and codes for the reports and estimate a sound's bit rate.
 */
#include "media/sound/info_report.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "core/texts/safe_strings.h"
#include "core/texts/time_text.h"

namespace vell::sound {

void InfoReport::Line(const char* format, ...) {
    // The va_list is used once by Append and ended here.
    va_list arguments;
    va_start(arguments, format);
    Append(kReportLineSize, format, arguments);
    va_end(arguments);
}

void InfoReport::WideLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Append(kWideReportLineSize, format, arguments);
    va_end(arguments);
}

void InfoReport::Append(size_t lineSize, const char* format, va_list arguments) {
    std::vector<char> line(lineSize);
    // Only a truncated line is repaired, and only when its format ends with CR. Any other cut line
    // is kept as cut.
    if (SafeStrVPrintf(line.data(), line.size(), format, arguments).code() == err::kStrTruncated) {
        const size_t formatLength = std::strlen(format);
        if (formatLength > 0 && format[formatLength - 1] == '\r') {
            // The prefix is at most lineSize - 2 bytes, which leaves room for the CR and the
            // terminator: 254 bytes of text in a 256-byte line.
            const size_t kept = Utf8PrefixLength(line.data(), std::strlen(line.data()), lineSize - 2);
            line[kept] = '\r';
            line[kept + 1] = '\0';
        }
    }
    text_ += line.data();
    // The cap applies after appending, so the last line kept can be partial.
    if (text_.size() > kMaxInfoReportBytes)
        text_.resize(Utf8PrefixLength(text_.data(), text_.size(), kMaxInfoReportBytes));
}

std::string TimeText(media::TimeValue value, media::TimeScale scale) {
    char text[64];
    (void)FormatTimeValue(value, scale, text, sizeof text);
    return text;
}

std::string DateText(uint32_t seconds1904) {
    char text[64];
    (void)FormatDateTime1904(seconds1904, text, sizeof text);
    return text;
}

std::string CodeText(FourCC code) {
    std::string text = code.Text();
    for (char& c : text) {
        // Only bytes below 32 are blanked, and bytes of 128 and above are kept.
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    return text;
}

double SoundBitRate(const media::Media& media, const media::SampleDescription& d) {
    // Fixed frames: 4 bytes per frame at 44100 Hz give 4 x 8 x 44100 = 1,411,200.
    if (const uint32_t frameBytes = d.BytesPerFrame())
        return double(frameBytes) * 8 * d.sampleRate;
    if (d.bytesPerPacket && d.framesPerPacket)
        return double(d.bytesPerPacket) * 8 * d.sampleRate / d.framesPerPacket;
    if (d.averageBitRate)
        return d.averageBitRate;
    // This last fallback uses the media's own time scale, so the data size over the duration comes
    // out in seconds.
    if (media.Duration() > 0 && media.timeScale > 0)
        return double(media.samples.DataSize()) * 8 * media.timeScale / double(media.Duration());
    return 0;
}

} // namespace vell::sound
