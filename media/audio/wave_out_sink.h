// A waveOut playback device of the Windows sound system for 16-bit stereo 44100 Hz frames (built only on
// Windows; elsewhere opening one fails with -200).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/status.h"

namespace vell::audio {

// Whether the system has a waveOut device.
bool WaveOutDevicePresent();

class WaveOutSink {
public:
    // The device of that number, or the system's default device when none is given.
    static vell::Result<std::unique_ptr<WaveOutSink>> Open(std::optional<uint32_t> device);
    // Plays out what is queued (waiting no longer than a stalled device allows), then closes the device.
    ~WaveOutSink();
    WaveOutSink(const WaveOutSink&) = delete;
    WaveOutSink& operator=(const WaveOutSink&) = delete;
    // Queues the frames (blocking while the device holds a fifth of a second of queued frames).
    vell::Status Write(std::span<const int16_t> frames);

private:
    struct Device;
    explicit WaveOutSink(std::unique_ptr<Device> device);
    std::unique_ptr<Device> device_;
};

} // namespace vell::audio
