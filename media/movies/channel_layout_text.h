// The text of a sound's channel layout in the movie information report: the names of the channels of a
// bitmap or of a list of channel labels, or the description of a predefined layout tag.
#pragma once

#include <cstdint>
#include <string>

#include "media/framework/movie.h"

namespace vell::movies {

inline constexpr size_t kMaxChannelLayoutTextBytes = 255;

// Layout tags: index << 16 | channel count.
inline constexpr uint32_t kMonoLayoutTag = 0x640001;
inline constexpr uint32_t kStereoLayoutTag = 0x650002;
// The tag that a layout made for any other channel count carries; no text is known for it.
inline constexpr uint32_t kUnknownCountLayoutTag = 999;

// The name of a channel label ("left", "discrete 3"); "unknown" for a label without a name.
std::string ChannelLabelName(uint32_t label);

// The layout's text, at most kMaxChannelLayoutTextBytes: the names of the labels (tag 0) or of the
// bitmap's channels (tag 0x10000) joined by ", ", the description of a predefined tag, or empty.
std::string ChannelLayoutText(const media::ChannelLayout& layout);

// The layout a sound has without a stated one: mono for 1 channel, stereo for 2, else tag 999.
media::ChannelLayout LayoutForChannelCount(uint32_t channels);

} // namespace vell::movies
