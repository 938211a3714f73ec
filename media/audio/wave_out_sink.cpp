/*
 * Plays interleaved 16-bit frames through a Windows waveOut device; on other systems a stub is
 * built whose open and write always fail. Open sets the device up for PCM at the device rate and
 * has it signal an auto-reset event as it finishes buffers. Write cuts the frames into buffers of
 * at most 50 ms and hands each to Device::Queue. Queue reclaims finished buffers and blocks while
 * the queue would hold more than 200 ms. Destruction plays out the queue, resets the device and
 * releases every buffer before closing, because the device holds pointers into them.
 */
#include "media/audio/wave_out_sink.h"

#include <string>

#include "media/audio/audio_device.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: mmsystem.h builds on its types.
#include <mmsystem.h>

#include <algorithm>
#include <deque>
#include <vector>
#endif

namespace vell::audio {

#ifdef _WIN32

namespace {

constexpr size_t kBufferFrames = kDeviceSampleRate / 20; // 50 ms a buffer
constexpr size_t kQueueFrames = 4 * kBufferFrames;       // what may wait in the device: 200 ms
constexpr DWORD kStallMilliseconds = 2000; // a device that finishes no buffer for this long has stopped

// One buffer handed to the device: its header points into its samples, so neither moves while queued.
struct Buffer {
    std::vector<int16_t> samples;
    // Value-initialised so that dwFlags starts without WHDR_DONE and waveOutPrepareHeader sees
    // zeroed fields.
    WAVEHDR header{};
};

// Names the device for error messages: "number 3" for a given device, "of the system" for the
// default mapper.
std::string DeviceName(std::optional<uint32_t> device) {
    return device ? "number " + std::to_string(*device) : std::string("of the system");
}

} // namespace

struct WaveOutSink::Device {
    HWAVEOUT handle = nullptr;
    HANDLE finished = nullptr; // signalled whenever the device finishes a buffer
    std::deque<std::unique_ptr<Buffer>> queued;
    // Sum of the frames of every buffer in queued. Queue adds to it and Release subtracts from it,
    // and Queue compares it against kQueueFrames.
    size_t queuedFrames = 0;

    ~Device() {
        // The handle is null when opening failed, so only an opened device is drained, reset and
        // closed. The event is closed in either case.
        if (handle) {
            (void)PlayOut();
            // Whatever a stalled device still holds comes back marked done before it is released.
            waveOutReset(handle);
            while (!queued.empty())
                Release();
            waveOutClose(handle);
        }
        if (finished)
            CloseHandle(finished);
    }

    // Waits until the oldest buffer is done, then takes it back from the device.
    vell::Status ReleaseOldest() {
        // Precondition: queued is not empty.
        Buffer& oldest = *queued.front();
        const ULONGLONG deadline = GetTickCount64() + kStallMilliseconds;
        while (!(oldest.header.dwFlags & WHDR_DONE)) {
            const ULONGLONG now = GetTickCount64();
            // The event is auto-reset and may have been signalled for an earlier buffer, so the
            // loop rechecks WHDR_DONE after each wake. Each wait lasts only for what remains
            // before the fixed deadline, so repeated wakes cannot stretch the 2-second limit.
            if (now >= deadline || WaitForSingleObject(finished, DWORD(deadline - now)) == WAIT_FAILED)
                return vell::Status(vell::err::kBadSoundChannel, "The sound device stopped playing.");
        }
        Release();
        return vell::Status::Ok();
    }

    void Release() {
        Buffer& oldest = *queued.front();
        // The header is unprepared while its Buffer still exists; pop_front then frees the samples
        // it pointed into.
        waveOutUnprepareHeader(handle, &oldest.header, sizeof oldest.header);
        queuedFrames -= oldest.samples.size() / kOutputChannels;
        queued.pop_front();
    }

    vell::Status PlayOut() {
        while (!queued.empty())
            VELL_RETURN_IF_ERROR(ReleaseOldest());
        return vell::Status::Ok();
    }

    vell::Status Queue(std::span<const int16_t> samples) {
        const size_t frames = samples.size() / kOutputChannels;
        // A finished buffer at the front is reclaimed right away. Otherwise the oldest buffer is
        // waited on while adding this chunk would go past 200 ms. With an empty queue any chunk is
        // accepted.
        while (!queued.empty() &&
               ((queued.front()->header.dwFlags & WHDR_DONE) || queuedFrames + frames > kQueueFrames))
            VELL_RETURN_IF_ERROR(ReleaseOldest());
        auto buffer = std::make_unique<Buffer>();
        buffer->samples.assign(samples.begin(), samples.end());
        // lpData points into the vector, which is never resized afterwards, and the unique_ptr
        // keeps the Buffer at one address as the deque grows.
        buffer->header.lpData = reinterpret_cast<LPSTR>(buffer->samples.data());
        buffer->header.dwBufferLength = DWORD(buffer->samples.size() * sizeof(int16_t));
        MMRESULT result = waveOutPrepareHeader(handle, &buffer->header, sizeof buffer->header);
        if (result == MMSYSERR_NOERROR) {
            result = waveOutWrite(handle, &buffer->header, sizeof buffer->header);
            // A prepared header that the device refused is unprepared here, so the Buffer can be
            // freed when this function returns.
            if (result != MMSYSERR_NOERROR)
                waveOutUnprepareHeader(handle, &buffer->header, sizeof buffer->header);
        }
        if (result != MMSYSERR_NOERROR)
            return vell::Status(vell::err::kBadSoundChannel,
                                "The sound device refused the frames (waveOut error " +
                                    std::to_string(result) + ").");
        // Only buffers the device accepted are queued, so Release and the destructor unprepare
        // only what was written.
        queued.push_back(std::move(buffer));
        queuedFrames += frames;
        return vell::Status::Ok();
    }
};

bool WaveOutDevicePresent() {
    return waveOutGetNumDevs() > 0;
}

vell::Result<std::unique_ptr<WaveOutSink>> WaveOutSink::Open(std::optional<uint32_t> number) {
    auto device = std::make_unique<Device>();
    // Auto-reset and initially unsignalled; CALLBACK_EVENT makes the device signal it.
    device->finished = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!device->finished)
        return vell::Status(vell::err::kNoSoundHardware, "The sound device cannot be waited for.");
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kOutputChannels;
    format.nSamplesPerSec = kDeviceSampleRate;
    format.wBitsPerSample = 16;
    // One frame holds kOutputChannels samples of 2 bytes each, so in stereo nBlockAlign is 4 and
    // nAvgBytesPerSec is 44100 * 4 = 176400.
    format.nBlockAlign = kOutputChannels * sizeof(int16_t);
    format.nAvgBytesPerSec = kDeviceSampleRate * format.nBlockAlign;
    const MMRESULT result = waveOutOpen(&device->handle, number ? UINT(*number) : WAVE_MAPPER, &format,
                                        reinterpret_cast<DWORD_PTR>(device->finished), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        // waveOutOpen may have written into the handle, so it is cleared to stop the Device
        // destructor from resetting or closing a device that never opened.
        device->handle = nullptr;
        // A format the device rejects is reported as insufficient hardware rather than a missing
        // device.
        if (result == WAVERR_BADFORMAT)
            return vell::Status(vell::err::kSoundHardwareInsufficient);
        return vell::Status(vell::err::kNoSoundHardware,
                            "The sound device " + DeviceName(number) + " cannot be opened.");
    }
    return std::unique_ptr<WaveOutSink>(new WaveOutSink(std::move(device)));
}

vell::Status WaveOutSink::Write(std::span<const int16_t> frames) {
    for (size_t done = 0; done < frames.size();) {
        // The span counts samples, not frames. For example, 5001 stereo frames (10002 samples) in
        // 2205-frame buffers become chunks of 4410, 4410 and 1182 samples.
        const size_t count = std::min(frames.size() - done, kBufferFrames * kOutputChannels);
        // A failure stops the loop; the chunks queued before it stay queued.
        VELL_RETURN_IF_ERROR(device_->Queue(frames.subspan(done, count)));
        done += count;
    }
    return vell::Status::Ok();
}

#else

// An empty Device, so the unique_ptr member and the defaulted destructor still have a complete
// type.
struct WaveOutSink::Device {};

bool WaveOutDevicePresent() {
    return false;
}

vell::Result<std::unique_ptr<WaveOutSink>> WaveOutSink::Open(std::optional<uint32_t>) {
    return vell::Status(vell::err::kNoSoundHardware, "There is no waveOut sound device on this system.");
}

vell::Status WaveOutSink::Write(std::span<const int16_t>) {
    return vell::Status(vell::err::kNoSoundHardware);
}

#endif

// Private, so Open is the only way to build a sink.
WaveOutSink::WaveOutSink(std::unique_ptr<Device> device) : device_(std::move(device)) {}
WaveOutSink::~WaveOutSink() = default;

} // namespace vell::audio
