// Fuzzes our own readers of WAVE, AIFF and AIFC headers: the layout they find must lie within the file,
// with the whole input as the file and with the input as the head of a file twice its size; a file they
// accept opens from memory and renders a short stretch.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "media/framework/importers.h"
#include "media/framework/pcm_files.h"
#include "media/framework/renderer.h"

namespace {

using namespace vell::media;

void CheckLayout(const vell::Result<PcmLayout>& layout, uint64_t fileSize) {
    if (!layout)
        return;
    if ((layout->dataBytes > 0 && layout->dataOffset + layout->dataBytes > fileSize) ||
        layout->bytesPerPacket == 0 || layout->packets > layout->dataBytes / layout->bytesPerPacket ||
        layout->description.channels == 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> head(data, size);
    bool accepted = false;
    for (const uint64_t fileSize : {uint64_t{size}, uint64_t{size} * 2}) {
        const vell::Result<PcmLayout> wave = ParseWaveHeader(head, fileSize);
        const vell::Result<PcmLayout> aiff = ParseAiffHeader(head, fileSize);
        CheckLayout(wave, fileSize);
        CheckLayout(aiff, fileSize);
        accepted = accepted || (fileSize == size && (wave || aiff));
    }
    // Only what our readers take: anything else would go to the FFmpeg importer, fuzzed on its own.
    if (!accepted)
        return 0;
    vell::Result<Movie> movie = OpenMovieFromBytes(std::make_shared<const Bytes>(data, data + size), "");
    if (!movie || movie->timeScale <= 0)
        return 0;
    (void)RenderAll(*movie, {8000, 2}, 0, std::min<TimeValue>(movie->Duration(), movie->timeScale / 10));
    return 0;
}
