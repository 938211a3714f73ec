// The track and channel text of the waveform drawing: a track number, optionally followed by "/" and a
// channel: a keyword ("LEFT", "RIGHT", "ALL", in any letter case) or a 0-based channel number. Blanks
// and CRs may surround it; a "+" may lead the track number and the channel number.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/status.h"

namespace vell::movies {

// The channel that stands for all channels.
inline constexpr int32_t kAllChannels = -1;

struct TrackChannel {
    int32_t track = 0;
    int32_t channel = kAllChannels; // 0-based; kAllChannels without a "/"
};

// -50 for a text that is not of that form.
Result<TrackChannel> ParseTrackChannelText(std::string_view text);

// Reads a channel keyword or number at the start of `cursor` and moves the cursor past it; -50 (and the
// cursor unchanged) when there is neither.
Result<int32_t> ParseChannelKeyword(std::string_view& cursor);

} // namespace vell::movies
