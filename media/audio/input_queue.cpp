/*
 * Records from an input device into buffers the owner allocates, and hands each filled buffer to a
 * callback, paced by a clock. Create checks the format. The owner allocates and enqueues buffers,
 * then Start opens the device and starts Run on its own thread. Run sleeps until the clock passes
 * the end of the front buffer's frames, then calls DeliverDue. Flush calls DeliverDue on the
 * caller's thread with an end frame, so deliveryMutex_ keeps the two paths to one delivery at a
 * time. Everything but the device read and the callback is guarded by mutex_: wake_ rouses Run,
 * and progress_ rouses a Flush waiting on the virtual clock.
 */
#include "media/audio/input_queue.h"

#include <algorithm>

#include "base/byte_order.h"

namespace vell::audio {
namespace {

using vell::Result;
using vell::Status;
namespace err = vell::err;

// Linear PCM the devices deliver, in packets of one frame.
bool IsRecordableFormat(const AudioStreamDescription& f) {
    // A packet must be exactly one frame and a frame exactly its samples, so buffer sizes divide
    // by bytesPerFrame alone: for example, 2 channels of 16 bits give 4 bytes per frame and per
    // packet.
    return IsRecordableLinearPcm(f) && f.framesPerPacket == 1 &&
           f.bytesPerFrame == f.channelsPerFrame * f.bitsPerChannel / 8 &&
           f.bytesPerPacket == f.bytesPerFrame;
}

} // namespace

// The constructor is private, so every queue passes this format check; the device itself is opened
// only by Start.
Result<std::unique_ptr<InputQueue>> InputQueue::Create(const AudioStreamDescription& format,
                                                       Callback callback, const DeviceSettings& settings,
                                                       platform::corefoundation::Clock& clock) {
    if (!IsRecordableFormat(format))
        return Status(err::kBadSoundFormat, "The input queue cannot record this data format.");
    return std::unique_ptr<InputQueue>(new InputQueue(format, std::move(callback), settings, clock));
}

InputQueue::InputQueue(const AudioStreamDescription& format, Callback callback,
                       const DeviceSettings& settings, platform::corefoundation::Clock& clock)
    : format_(format), callback_(std::move(callback)), settings_(settings), clock_(clock) {}

// Stop joins the thread and waits out a flush still delivering, so the callback cannot run on a
// destroyed queue; its status is ignored.
InputQueue::~InputQueue() {
    (void)Stop();
}

Status InputQueue::SetCurrentDevice(std::string_view uid) {
    // Only a UID in the current device list is accepted, and an unknown UID gives kParamError
    // whatever the state. started_ stays true after Stop, so a known UID is refused from the first
    // Start on.
    for (const InputDeviceInfo& device : ListInputDevices(settings_)) {
        if (device.uid == uid) {
            std::lock_guard lock(mutex_);
            if (started_)
                return Status(err::kWrongInternalState);
            deviceUID_ = device.uid;
            return Status::Ok();
        }
    }
    return Status(err::kParamError, "There is no input device " + std::string(uid) + ".");
}

Result<InputQueue::Buffer*> InputQueue::AllocateBuffer(uint32_t bytes) {
    // A buffer must hold at least one packet, or CapacityFrames would be 0 and it could never be
    // delivered.
    if (bytes < format_.bytesPerPacket)
        return Status(err::kParamError);
    auto buffer = std::make_unique<Buffer>();
    buffer->data.resize(bytes);
    std::lock_guard lock(mutex_);
    // buffers_ owns each Buffer through a unique_ptr, so the returned pointer stays valid while
    // the vector grows.
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

Status InputQueue::Enqueue(Buffer* buffer) {
    std::lock_guard lock(mutex_);
    // Only buffers allocated by this queue are accepted; the search is linear in the number
    // allocated.
    const bool ours = std::any_of(buffers_.begin(), buffers_.end(),
                                  [&](const std::unique_ptr<Buffer>& b) { return b.get() == buffer; });
    if (!ours)
        return Status(err::kParamError);
    buffer->byteSize = 0;
    buffer->packetCount = 0;
    queued_.push_back(buffer);
    // Wakes Run if it was waiting on an empty queue.
    wake_.notify_all();
    return Status::Ok();
}

Status InputQueue::Start() {
    std::unique_lock lock(mutex_);
    if (stopped_)
        return Status(err::kWrongInternalState);
    if (started_) {
        if (paused_) {
            // Resuming moves base_ so the clock's count restarts at the frames due when paused.
            // For example, pausedDue_ 800 at 8000 Hz puts base_ 0.1 s before now, so the time
            // spent paused is never due.
            base_ = clock_.Now() - double(pausedDue_) / format_.sampleRate;
            paused_ = false;
            wake_.notify_all();
        }
        return Status::Ok();
    }
    // Without SetCurrentDevice the first listed input device is used.
    const std::string uid = deviceUID_.empty() ? ListInputDevices(settings_).front().uid : deviceUID_;
    Result<std::unique_ptr<InputDevice>> device =
        OpenInputDevice(settings_, uid, uint16_t(format_.channelsPerFrame), uint32_t(format_.sampleRate));
    if (!device)
        return device.status();
    device_ = std::move(*device);
    started_ = true;
    base_ = clock_.Now();
    // Run first takes mutex_, so it starts only after Start has set started_ and base_ and
    // released the lock.
    thread_ = std::thread([this] { Run(); });
    return Status::Ok();
}

Status InputQueue::Pause() {
    std::unique_lock lock(mutex_);
    if (!started_ || stopped_)
        return Status(err::kWrongInternalState);
    if (!paused_) {
        // Freezes the due count; progress_ releases a Flush waiting for the virtual clock to run
        // through.
        pausedDue_ = DueFramesLocked();
        paused_ = true;
        wake_.notify_all();
        progress_.notify_all();
    }
    lock.unlock();
    // A buffer taken before the pause is delivered before Pause returns, never after it; the callback
    // itself may pause, on the delivering thread, without waiting for itself.
    if (deliveringThread_.load() != std::this_thread::get_id())
        std::lock_guard delivered(deliveryMutex_);
    return Status::Ok();
}

Status InputQueue::Flush() {
    uint64_t end = 0;
    {
        std::unique_lock lock(mutex_);
        if (!started_ || stopped_)
            return Status::Ok();
        // On the virtual clock a finite input is read only as fast as Run delivers, so the flush
        // waits until Run has used every queued buffer, paused, stopped or hit the end.
        if (clock_.IsVirtual() && device_->IsFinite()) {
            progress_.wait(lock, [this] {
                return stopped_ || paused_ || ended_ || (queued_.empty() && inFlight_ == 0);
            });
        }
        // What was recorded by now, and no more: an endless input goes on while the flush delivers, and
        // a delivery slower than a frame (a slow disk, a loaded machine) would chase the clock for ever.
        end = DueFramesLocked();
    }
    DeliverDue(end);
    return Status::Ok();
}

Status InputQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        // A Stop before any Start still sets stopped_, so a later Start is refused.
        if (stopped_ || !started_) {
            stopped_ = true;
            return Status::Ok();
        }
        stopped_ = true;
        wake_.notify_all();
        progress_.notify_all();
    }
    // The join happens outside mutex_, because Run needs the lock to see stopped_ and leave its
    // loop.
    if (thread_.joinable())
        thread_.join();
    // A flush on another thread may still be delivering; it finishes before the queue is gone.
    std::lock_guard delivery(deliveryMutex_);
    return Status::Ok();
}

bool InputQueue::IsRunning() const {
    std::lock_guard lock(mutex_);
    return started_ && !stopped_;
}

bool InputQueue::InputEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

Status InputQueue::DeviceError() const {
    std::lock_guard lock(mutex_);
    return deviceError_;
}

uint64_t InputQueue::DueFramesLocked() const {
    const double elapsed = clock_.Now() - base_;
    // Elapsed time counted as frames, truncated: 0.25 s at 8000 Hz gives 2000. The max keeps the
    // count at or above what was already taken from the device.
    const uint64_t due = paused_ ? pausedDue_ : elapsed > 0 ? uint64_t(elapsed * format_.sampleRate) : 0;
    return std::max(due, delivered_);
}

uint64_t InputQueue::CapacityFrames(const Buffer& buffer) const {
    // Integer division: a 10-byte buffer with 4-byte frames holds 2 frames.
    return buffer.data.size() / format_.bytesPerFrame;
}

void InputQueue::Run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        if (paused_ || ended_ || queued_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // The clock time at which the front buffer's last frame will have been recorded. For
        // example, delivered_ 0 and 80 frames at 8000 Hz give base_ + 0.01.
        const double deadline =
            base_ + double(delivered_ + CapacityFrames(*queued_.front())) / format_.sampleRate;
        if (clock_.Now() < deadline) {
            clock_.WaitUntil(lock, wake_, deadline);
            continue;
        }
        // DeliverDue takes mutex_ itself, and the callback may call Enqueue, so the lock is
        // released around it.
        lock.unlock();
        DeliverDue(std::nullopt);
        lock.lock();
    }
}

void InputQueue::DeliverDue(std::optional<uint64_t> flushEnd) {
    std::lock_guard delivery(deliveryMutex_);
    // Lets Pause, called from the callback, skip waiting on the deliveryMutex_ this thread holds;
    // Leave clears the id on every return.
    deliveringThread_ = std::this_thread::get_id();
    struct Leave {
        std::atomic<std::thread::id>& thread;
        ~Leave() { thread = std::thread::id(); }
    } leave{deliveringThread_};
    for (;;) {
        Buffer* buffer = nullptr;
        uint64_t frames = 0;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || ended_ || queued_.empty())
                return;
            const uint64_t capacity = CapacityFrames(*queued_.front());
            if (flushEnd) {
                // Flushing delivers up to flushEnd, even a part-filled buffer. For example, end
                // 1000, delivered 900 and capacity 160 give 100 frames; the inner min gives 0 once
                // delivered_ has passed the end.
                frames = std::min(*flushEnd - std::min(*flushEnd, delivered_), capacity);
            } else {
                // A full buffer once the clock has passed its end.
                const double end = base_ + double(delivered_ + capacity) / format_.sampleRate;
                frames = !paused_ && clock_.Now() >= end ? capacity : 0;
            }
            if (frames == 0)
                return;
            buffer = queued_.front();
            queued_.pop_front();
            // Counted so that Flush's wait does not see an empty queue while this buffer is still
            // being filled or handed over.
            ++inFlight_;
        }
        const size_t channels = format_.channelsPerFrame;
        samples_.resize(size_t(frames) * channels);
        Result<size_t> read = device_->Read(samples_);
        // The read count is in frames; a failed read counts as none.
        const size_t recorded = read ? std::min<size_t>(*read, frames) : 0;
        Encode(std::span(samples_.data(), recorded * channels), buffer->data.data());
        buffer->byteSize = uint32_t(recorded * format_.bytesPerFrame);
        buffer->packetCount = uint32_t(recorded);
        {
            std::lock_guard lock(mutex_);
            // delivered_ moves on by the frames asked for, not those recorded, so the clock's
            // pacing is not shifted by a short read.
            delivered_ += frames;
            if (!read) {
                deviceError_ = read.status();
                ended_ = true;
            } else if (recorded < frames || device_->AtEnd()) {
                ended_ = true;
            }
            // An empty buffer goes back to the front, so the order of buffers is kept.
            if (recorded == 0)
                queued_.push_front(buffer); // nothing to deliver: the buffer stays queued
        }
        // The callback runs without mutex_ held, so it may call Enqueue, Pause or the state
        // queries.
        if (recorded > 0)
            callback_(*this, *buffer);
        {
            std::lock_guard lock(mutex_);
            --inFlight_;
        }
        progress_.notify_all();
    }
}

void InputQueue::Encode(std::span<const int16_t> samples, uint8_t* out) const {
    const uint32_t bytes = format_.bitsPerChannel / 8;
    const bool bigEndian = (format_.formatFlags & kFormatFlagIsBigEndian) != 0;
    if (bytes == 2) {
        vell::StoreSamples16(out, samples.data(), samples.size(), bigEndian);
        return;
    }
    if (bytes == 1) {
        // Rounded to the nearest 8-bit value (the top one taken for the samples that would round past
        // it); unsigned unless the format says signed, as 8-bit WAVE data is.
        const int offset = (format_.formatFlags & kFormatFlagIsSignedInteger) ? 0 : 128;
        for (const int16_t s : samples)
            *out++ = uint8_t(std::min((s + 128) >> 8, 127) + offset);
        return;
    }
    // The 16 bits are the most significant of the wider sample.
    for (const int16_t s : samples) {
        // The sample goes into the top 16 bits. For 24 bits, 0x1234 becomes 0x123400, written 00
        // 34 12 little-endian; -2 becomes 0xFFFFFE00, written 00 FE FF.
        const uint32_t v = uint32_t(int32_t(s)) << (format_.bitsPerChannel - 16);
        for (uint32_t i = 0; i < bytes; ++i) {
            const uint32_t shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            *out++ = uint8_t(v >> shift);
        }
    }
}

} // namespace vell::audio
