// What the sound and movie information reports share: lines formatted into a bounded line buffer and
// appended to a text of at most kMaxInfoReportBytes, each ending with CR; the texts of times, dates and
// four-character codes; and a sound description's bit rate.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/printf_format.h"
#include "media/framework/movie.h"

namespace vell::sound {

inline constexpr size_t kMaxInfoReportBytes = 16383;
// The line buffers: most lines, and the lines that carry a path.
inline constexpr size_t kReportLineSize = 256;
inline constexpr size_t kWideReportLineSize = 2048;

class InfoReport {
public:
    // Appends one line formatted into a buffer of kReportLineSize bytes. A line that does not fit is cut
    // (on a character boundary) and keeps its CR, so that the next line stays a line of its own. What
    // goes beyond kMaxInfoReportBytes is cut off.
    void Line(const char* format, ...) __attribute__((format(VELL_PRINTF_FORMAT, 2, 3)));
    // The same with a buffer of kWideReportLineSize bytes.
    void WideLine(const char* format, ...) __attribute__((format(VELL_PRINTF_FORMAT, 2, 3)));
    std::string Take() { return std::move(text_); }

private:
    void Append(size_t lineSize, const char* format, va_list arguments)
        __attribute__((format(VELL_PRINTF_FORMAT, 3, 0)));
    std::string text_;
};

// "hhh:mm:ss.mmm" of value / scale seconds.
std::string TimeText(media::TimeValue value, media::TimeScale scale);
// "dd-mm-yyyy hh:mm:ss" of seconds since 1904.
std::string DateText(uint32_t seconds1904);
// The four characters of a code, control characters as blanks.
std::string CodeText(FourCC code);

// Bits per second of a sound description: from its fixed layout, else what the container states, else
// the media's data over its duration; 0 when none of these gives one.
double SoundBitRate(const media::Media& media, const media::SampleDescription& description);

} // namespace vell::sound
