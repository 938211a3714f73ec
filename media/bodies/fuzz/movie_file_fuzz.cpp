// Fuzzes the reading of movie files from memory: the box structure, the tracks, the sample tables, the
// fragments of a fragmented movie, and rendering a short stretch of what was read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/framework/movie_file.h"
#include "media/framework/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::media;
    auto bytes = std::make_shared<const Bytes>(data, data + size);
    vell::Result<Movie> movie = ReadMovieBytes(bytes);
    if (!movie || movie->timeScale <= 0)
        return 0;
    (void)RenderAll(*movie, {8000, 1}, 0, std::min<TimeValue>(movie->Duration(), movie->timeScale / 10));
    return 0;
}
