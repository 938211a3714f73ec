// A media's sample table as runs of samples that lie one after the other in the data, with one size,
// one duration, one description and one composition offset each; times are decode times. Runs that
// continue one another are merged as they are added, so an uncompressed sound of any length is a handful
// of runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vell::media {

struct SampleRun {
    uint64_t offset = 0;           // byte offset of the first sample in its data reference
    uint32_t count = 0;            // samples in the run
    uint32_t size = 0;             // bytes per sample
    uint32_t duration = 0;         // media units per sample
    uint32_t description = 1;      // 1-based sample description index
    int32_t compositionOffset = 0; // when its samples show: display time - decode time (media units)
};

class SampleTable {
public:
    // Appends samples; merges with the last run when they continue it.
    void Append(const SampleRun& run);
    // Lengthens the last sample by `units` (so that the samples appended next start that much later);
    // false, and nothing changed, without a sample or when its duration would not fit 32 bits.
    bool LengthenLastSample(uint32_t units);
    void Clear();

    const std::vector<SampleRun>& Runs() const { return runs_; }
    uint64_t SampleCount() const { return sampleCount_; }
    int64_t Duration() const { return duration_; }
    uint64_t DataSize() const { return dataSize_; }

    // The sample that covers a media time: its run, its index in the run and its start time. None
    // outside [0, Duration()).
    struct Position {
        size_t run = 0;
        uint32_t index = 0;
        int64_t time = 0;
    };
    std::optional<Position> Find(int64_t time) const;
    // The start time of a run.
    int64_t RunStart(size_t run) const { return runStarts_[run]; }

private:
    std::vector<SampleRun> runs_;
    std::vector<int64_t> runStarts_;
    uint64_t sampleCount_ = 0;
    int64_t duration_ = 0;
    uint64_t dataSize_ = 0;
};

} // namespace vell::media
