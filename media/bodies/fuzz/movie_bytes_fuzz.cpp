// Fuzzes opening a sound or movie from bytes in memory as containers and downloads hand them over: the
// importer chosen by content and by the file name the bytes came with (our own readers, the 'snd '
// resource, or FFmpeg for every other format), then rendering a short stretch of what opened. The first
// byte of the input picks the file name, the rest are the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "media/framework/importers.h"
#include "media/framework/renderer.h"

namespace {

// The names the bytes may come with: none, and one of each extension the importers tell apart.
constexpr const char* kNames[] = {"",          "sound.wav", "sound.aif", "sound.aifc", "sound.mp3",
                                  "sound.aac", "sound.snd", "movie.mov", "sound.m4a",  "sound.flac",
                                  "sound.ogg", "sound.au",  "sound.caf", "movie.mp4"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::media;
    if (size < 2)
        return 0;
    const char* name = kNames[data[0] % std::size(kNames)];
    auto bytes = std::make_shared<const Bytes>(data + 1, data + size);
    vell::Result<Movie> movie = OpenMovieFromBytes(bytes, name);
    if (!movie || movie->timeScale <= 0)
        return 0;
    (void)RenderAll(*movie, {8000, 2}, 0, std::min<TimeValue>(movie->Duration(), movie->timeScale / 10));
    return 0;
}
