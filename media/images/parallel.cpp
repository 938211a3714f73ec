/*
 * Runs the row callback over consecutive bands, with the last band on the calling thread and the
 * others on jthreads that join when the vector is destroyed, so the call returns only once every
 * band is done.
 */
#include "media/images/parallel.h"

#include "base/processors.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace vell::images {

void ParallelRows(uint32_t count, uint32_t minRows, const std::function<void(uint32_t, uint32_t)>& work) {
    if (count == 0)
        return;
    const uint32_t cores = UsableProcessors();
    const uint32_t bands = std::clamp(count / std::max(1u, minRows), 1u, cores);
    if (bands == 1) {
        work(0, count);
        return;
    }
    std::vector<std::jthread> threads;
    threads.reserve(bands - 1);
    // The first `extra` bands take one more row. For example, 10 rows in 3 bands gives step 3 and
    // extra 1, so the bands are 0–4, 4–7 and 7–10.
    const uint32_t step = count / bands, extra = count % bands;
    uint32_t begin = 0;
    for (uint32_t band = 0; band < bands; ++band) {
        const uint32_t end = begin + step + (band < extra ? 1 : 0);
        if (band + 1 == bands)
            work(begin, end);
        else
            threads.emplace_back([&work, begin, end] { work(begin, end); });
        begin = end;
    }
}

} // namespace vell::images
