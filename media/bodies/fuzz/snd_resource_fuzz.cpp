// Fuzzes the reading of 'snd ' resources as containers hold them: the byte-order pass, the header
// reader, the movie over the resource and rendering it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "media/framework/renderer.h"
#include "media/framework/snd_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vell::media;
    Bytes resource(data, data + size);
    if (!SwapSndResourceToNative(resource))
        return 0;
    vell::Result<Movie> movie = NewInMemorySoundMovie(resource);
    if (!movie)
        return 0;
    (void)RenderAll(*movie, {8000, 2}, 0, std::min<TimeValue>(movie->Duration(), movie->timeScale / 10));
    return 0;
}
