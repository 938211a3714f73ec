// An ALSA playback device for 16-bit stereo 44100 Hz frames (built only where libasound is installed;
// elsewhere opening one fails with -200).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/status.h"

namespace vell::audio {

// Whether the system has a sound card.
bool AlsaCardPresent();

class AlsaSink {
public:
    static vell::Result<std::unique_ptr<AlsaSink>> Open(const std::string& device);
    ~AlsaSink();
    AlsaSink(const AlsaSink&) = delete;
    AlsaSink& operator=(const AlsaSink&) = delete;
    // Plays the frames (blocking while the device's buffer is full).
    vell::Status Write(std::span<const int16_t> frames);

private:
    AlsaSink() = default;
    void* pcm_ = nullptr;
};

} // namespace vell::audio
