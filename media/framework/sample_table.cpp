/*
 * Keeps the run list and its running totals in step. Append and LengthenLastSample each update
 * runs_, runStarts_ and the counts together. runStarts_ holds the decode time at which each run
 * begins and never falls, so Find can binary-search it.
 */
#include "media/framework/sample_table.h"

#include <algorithm>

namespace vell::media {

void SampleTable::Append(const SampleRun& run) {
    if (run.count == 0)
        return;
    if (!runs_.empty()) {
        SampleRun& last = runs_.back();
        // A run continues the last one only if every field other than count and offset agrees and
        // it starts at the byte just past the last run's final sample. For example, a last run at
        // offset 100 with 10 samples of 4 bytes merges with a run at offset 140. The count check
        // keeps the merged count within 32 bits.
        if (last.size == run.size && last.duration == run.duration && last.description == run.description &&
            last.compositionOffset == run.compositionOffset &&
            last.offset + uint64_t(last.count) * last.size == run.offset &&
            uint64_t(last.count) + run.count <= UINT32_MAX) {
            last.count += run.count;
            sampleCount_ += run.count;
            duration_ += int64_t(run.count) * run.duration;
            dataSize_ += uint64_t(run.count) * run.size;
            return;
        }
    }
    runStarts_.push_back(duration_);
    runs_.push_back(run);
    sampleCount_ += run.count;
    duration_ += int64_t(run.count) * run.duration;
    dataSize_ += uint64_t(run.count) * run.size;
}

bool SampleTable::LengthenLastSample(uint32_t units) {
    if (runs_.empty() || uint64_t(runs_.back().duration) + units > UINT32_MAX)
        return false;
    SampleRun& last = runs_.back();
    // Only the final sample gets longer, so a run of several samples gives up its last sample as a
    // run of its own. For example, 5 samples of duration 10 starting at 0 become 4 samples plus
    // one sample starting at 40.
    if (last.count > 1) {
        SampleRun alone = last;
        alone.count = 1;
        alone.offset = last.offset + uint64_t(last.count - 1) * last.size;
        --last.count;
        runStarts_.push_back(runStarts_.back() + int64_t(last.count) * last.duration);
        runs_.push_back(alone);
    }
    runs_.back().duration += units;
    duration_ += units;
    return true;
}

void SampleTable::Clear() {
    *this = SampleTable();
}

std::optional<SampleTable::Position> SampleTable::Find(int64_t time) const {
    if (time < 0 || time >= duration_)
        return std::nullopt;
    // The last run that starts at or before the time.
    auto after = std::upper_bound(runStarts_.begin(), runStarts_.end(), time);
    // runStarts_ begins with 0 and time is at least 0, so upper_bound lands past the first entry
    // and this subtraction never wraps.
    size_t run = size_t(after - runStarts_.begin()) - 1;
    // Runs that cover no time cannot be divided by their duration, so the search moves forward to
    // one that can.
    while (runs_[run].duration == 0 && run + 1 < runs_.size())
        ++run;
    const SampleRun& r = runs_[run];
    if (r.duration == 0)
        return std::nullopt;
    const int64_t into = time - runStarts_[run];
    // The min holds the index at the run's last sample. For example, a run starting at 40 with
    // duration 10 and count 3, given time 65, yields into 25, index 2 and start 60.
    const auto index = uint32_t(std::min<int64_t>(into / r.duration, int64_t(r.count) - 1));
    return Position{run, index, runStarts_[run] + int64_t(index) * r.duration};
}

} // namespace vell::media
