// An input queue: records from an input device in a chosen format and hands what it recorded to its
// owner in buffers, on a thread of its own, paced by the clock: a buffer is delivered once the clock
// says its frames have been recorded. The owner gives each buffer back (Enqueue) to have it filled
// again; while no buffer is queued nothing is recorded.
//
// A finite input (a file) ends: the queue delivers the frames before the end, notes the end and records
// nothing more, but counts as running until it is stopped. On the virtual clock the queue records as
// fast as the input can be read, so there a finite input counts as recorded at once: Flush first lets
// the queue read it to its end, as though the caller had waited that long.
//
// Pausing stops the recording and the clock's count of it: the input is not read while paused, and
// the time paused is not due when the queue resumes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/status.h"
#include "media/audio/audio_device.h"
#include "media/audio/stream_description.h"
#include "platform/corefoundation/clock.h"

namespace vell::audio {

class InputQueue {
public:
    struct Buffer {
        std::vector<uint8_t> data; // its capacity
        uint32_t byteSize = 0;     // the bytes recorded into it
        uint32_t packetCount = 0;
    };
    // Called with each filled buffer, on the queue's thread or on the thread that flushes; calls never
    // overlap. The buffer stays the queue's: the owner enqueues it again or leaves it out.
    using Callback = std::function<void(InputQueue& queue, Buffer& buffer)>;

    // A queue that records linear PCM of 8, 16, 24 or 32 bits (integer, either byte order; 8 bits
    // signed or unsigned), 1 or 2 channels, at a whole rate up to kMaxInputSampleRate Hz (-206 for
    // another format), from the default input device of the settings.
    static vell::Result<std::unique_ptr<InputQueue>> Create(const AudioStreamDescription& format,
                                                            Callback callback, const DeviceSettings& settings,
                                                            platform::corefoundation::Clock& clock);
    // Stops at once.
    ~InputQueue();
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    const AudioStreamDescription& Format() const { return format_; }
    // The device to record from, one of ListInputDevices by its UID (-50 for another); before the start.
    vell::Status SetCurrentDevice(std::string_view uid);
    uint32_t MaximumOutputPacketSize() const { return format_.bytesPerPacket; }

    // A buffer of the queue with room for `bytes` (at least one packet: -50 otherwise).
    vell::Result<Buffer*> AllocateBuffer(uint32_t bytes);
    // Queues a buffer of this queue to be filled (-50 for another).
    vell::Status Enqueue(Buffer* buffer);

    // Starts recording (opening the device), or resumes a paused queue; -3155 after Stop.
    vell::Status Start();
    // -3155 when the queue does not run.
    vell::Status Pause();
    // Delivers, in the queued buffers, what was recorded by the call but not yet delivered.
    vell::Status Flush();
    // Stops at once: no buffer is delivered once it returns.
    vell::Status Stop();

    // From Start to Stop, paused or not.
    bool IsRunning() const;
    // A finite input has given its last frame.
    bool InputEnded() const;
    // The device's failure that ended the recording, if one did.
    vell::Status DeviceError() const;

private:
    InputQueue(const AudioStreamDescription& format, Callback callback, const DeviceSettings& settings,
               platform::corefoundation::Clock& clock);
    void Run();
    // Frames recorded by now since the start, less the time paused; the lock is held.
    uint64_t DueFramesLocked() const;
    uint64_t CapacityFrames(const Buffer& buffer) const;
    // Delivers the buffers that are due: only full ones, or (flushing) every frame before `flushEnd`.
    void DeliverDue(std::optional<uint64_t> flushEnd);
    void Encode(std::span<const int16_t> samples, uint8_t* out) const;

    AudioStreamDescription format_;
    Callback callback_;
    DeviceSettings settings_;
    platform::corefoundation::Clock& clock_;
    std::string deviceUID_;
    std::unique_ptr<InputDevice> device_;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    std::vector<int16_t> samples_; // what the device read, before it is encoded

    mutable std::mutex mutex_;
    std::condition_variable wake_;                    // the thread: a buffer, a resume, the stop
    std::condition_variable progress_;                // Flush: a delivery, the end
    std::mutex deliveryMutex_;                        // one delivery at a time, in order
    std::atomic<std::thread::id> deliveringThread_{}; // the thread inside DeliverDue, if any
    std::deque<Buffer*> queued_;
    int inFlight_ = 0; // buffers being filled or in the callback
    bool started_ = false;
    bool stopped_ = false;
    bool paused_ = false;
    bool ended_ = false;
    vell::Status deviceError_;
    double base_ = 0;        // clock time of frame 0 (moved on by pauses)
    uint64_t delivered_ = 0; // frames taken from the device
    uint64_t pausedDue_ = 0; // frames due when the queue paused
    std::thread thread_;
};

} // namespace vell::audio
