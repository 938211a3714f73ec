// A movie playing on the output device: the renderer turns its sound into 16-bit stereo 44100 Hz frames,
// and Task hands the device what is due by the device's clock, a little ahead. Volume (8.8), balance
// (-1 left .. 1 right: the far channel is scaled by 1 - |balance|) and rate (the movie's speed; 0 is
// stopped; playing backwards is not supported, so a negative rate stops it too) apply to what is
// rendered from then on. A negative volume is muted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/audio/audio_device.h"
#include "media/framework/renderer.h"
#include "media/sound/movie_holder.h"

namespace vell::sound {

// The slowest rate a movie plays at: one frame of the movie a second of the device's output, the least
// the renderer's resampler takes.
inline constexpr double kSlowestRate = 1.0 / audio::kDeviceSampleRate;

class Player {
public:
    static Result<std::unique_ptr<Player>> Create(MovieHolder movie, audio::OutputDevice& device,
                                                  platform::corefoundation::Clock& clock);
    ~Player();

    void GoToBeginning();
    // Starts at the preferred rate (-50 when it is not above 0); Stop keeps the position.
    Status Start();
    void Stop();
    bool IsDone() const { return done_; }

    int32_t PreferredRate() const { return preferredRate_; } // 16.16
    void SetPreferredRate(int32_t rate) { preferredRate_ = rate; }
    int32_t CurrentRate() const { return currentRate_; } // 16.16; 0 while stopped
    // A non-zero rate sets a stopped movie playing; a rate the renderer cannot play at fails (-50) and
    // changes nothing.
    Status SetRate(int32_t rate);
    int16_t Volume() const { return volume_; }
    void SetVolume(int16_t volume) { volume_ = volume; }
    float Balance() const { return balance_; }
    void SetBalance(float balance) { balance_ = balance; }

    // Renders what is due up to the clock's now plus the lead; with `waitSeconds` > 0 first waits on the
    // clock until more is due or that time has passed. Done once everything was handed on.
    Status Task(double waitSeconds);

    const MovieHolder& holder() const { return holder_; }

private:
    Player(MovieHolder movie, audio::OutputDevice& device, platform::corefoundation::Clock& clock)
        : holder_(std::move(movie)), device_(device), clock_(clock) {}
    // Renders and hands on frames until `frames` were handed on since the play period began.
    Status RenderUntil(uint64_t frames);
    void ApplyVolumeAndBalance(std::vector<int16_t>& frames) const;

    MovieHolder holder_;
    audio::OutputDevice& device_;
    platform::corefoundation::Clock& clock_;
    std::unique_ptr<media::Renderer> renderer_;
    std::unique_ptr<audio::OutputDevice::Stream> stream_;
    int32_t preferredRate_ = media::kFixedOne;
    int32_t currentRate_ = 0;
    int16_t volume_ = 0x100;
    float balance_ = 0;
    bool done_ = false;
    bool finished_ = false;     // the renderer has nothing more
    uint64_t rendered_ = 0;     // frames rendered since the beginning
    double periodStart_ = 0;    // clock time when the current play period began
    uint64_t periodFrames_ = 0; // frames handed on since then
};

} // namespace vell::sound
