// The file a recorder writes: the input queue's buffers go into it in the order they come. A failed write
// (a full disk, a file size limit) is kept (the first one) and leaves the file as it was before it; the
// recording goes on, and fails when it ends, its file finished with the buffers that were written.
#pragma once

#include "media/audio/audio_file.h"
#include "media/audio/input_queue.h"

#include <atomic>
#include <memory>

namespace vell::recording {

class RecordedFile {
public:
    explicit RecordedFile(std::unique_ptr<audio::AudioFile> file) : file_(std::move(file)) {}

    const audio::AudioStreamDescription& DataFormat() const { return file_->DataFormat(); }
    // Writes the buffer's packets after those written (a count of 0 is taken from its bytes); false
    // when the write failed.
    bool Write(const audio::InputQueue::Buffer& buffer);
    // The first failed write's code, or 0; readable on any thread.
    int32_t WriteFailure() const { return writeFailure_.load(); }
    // Completes the file at its path (after a failed write with the buffers written before, answering
    // that failure), or, after the device's failure or when no write succeeded, drops it and answers
    // that failure. The file is closed either way.
    Status Finish(const Status& deviceFailure);
    // Whether Finish put the file at its path.
    bool Completed() const { return completed_; }

private:
    std::unique_ptr<audio::AudioFile> file_;
    std::atomic<int32_t> writeFailure_ = err::kNoError;
    bool completed_ = false;
};

} // namespace vell::recording
