// The movie information report: where the movie lives, its data size and duration, its first video
// track (size, depth, codec, frame rate, data rate) and its first sound track (format, compression,
// rate, sample size, channels and their layout, bit rate). Lines end with CR; the movie's own lines are
// indented by 2 blanks, a track block's by 4; the report is cut at 16383 bytes.
#pragma once

#include <string>

#include "media/framework/movie.h"
#include "media/sound/info_report.h"

namespace vell::movies {

// The longest location the report shows; a longer path leaves the location line out.
inline constexpr size_t kMaxLocationBytes = 1023;
// The longest codec name of the video block.
inline constexpr size_t kMaxVideoFormatNameBytes = 63;

Result<std::string> MovieInfoReport(const media::Movie& movie);

// Appends "    Channel Layout: <text>\r" for the layout.
void ChannelLayoutDescription(const media::ChannelLayout& layout, sound::InfoReport& report);

} // namespace vell::movies
