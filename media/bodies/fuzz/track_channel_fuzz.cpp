// Fuzzes the track and channel text of the waveform drawing: any text parses or answers -50, a parsed
// track is not negative and a channel is a number or all channels, and a channel that is not read leaves
// the cursor where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/movies/track_channel_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::movies;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vell::Result<TrackChannel> parsed = ParseTrackChannelText(text);
    if (parsed ? parsed->track < 0 || parsed->channel < kAllChannels
               : parsed.code() != vell::err::kParamError)
        std::abort();
    std::string_view cursor = text;
    vell::Result<int32_t> channel = ParseChannelKeyword(cursor);
    if (channel ? cursor.size() >= text.size() || *channel < kAllChannels : cursor != text)
        std::abort();
    return 0;
}
