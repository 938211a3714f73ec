#include "media/sound/player.h"

#include <algorithm>
#include <cmath>

namespace vell::sound {
namespace {

// How far ahead of the clock the device is fed.
constexpr double kLeadSeconds = 0.25;
constexpr size_t kBlockFrames = 4096;

} // namespace

Result<std::unique_ptr<Player>> Player::Create(MovieHolder movie, audio::OutputDevice& device,
                                               platform::corefoundation::Clock& clock) {
    if (movie.Empty())
        return Status(err::kParamError);
    std::unique_ptr<Player> player(new Player(std::move(movie), device, clock));
    // The movie's volume is the player's: the renderer plays the movie at full volume.
    player->volume_ = player->holder_.movie().preferredVolume;
    player->holder_.movie().preferredVolume = 0x100;
    player->preferredRate_ = player->holder_.movie().preferredRate;
    player->GoToBeginning();
    if (!player->renderer_)
        return Status(err::kInvalidMovie);
    return player;
}

Player::~Player() {
    stream_.reset();
}

void Player::GoToBeginning() {
    Result<std::unique_ptr<media::Renderer>> renderer = media::Renderer::Create(
        holder_.movie(), {audio::kDeviceSampleRate, audio::kOutputChannels}, 0, holder_.movie().Duration());
    renderer_ = renderer ? std::move(*renderer) : nullptr;
    rendered_ = 0;
    finished_ = false;
    done_ = false;
    // The new renderer keeps the speed of a movie that plays; a speed its old one took is no failure.
    if (renderer_ && currentRate_ != 0)
        (void)renderer_->SetSpeed(media::FromFixed(currentRate_));
}

Status Player::Start() {
    // A movie that would not move would never be done.
    if (preferredRate_ <= 0)
        return Status(err::kParamError, "The sound cannot be played at this speed.");
    return SetRate(preferredRate_);
}

void Player::Stop() {
    currentRate_ = 0;
    stream_.reset();
}

Status Player::SetRate(int32_t rate) {
    // Playing backwards is not supported: a negative rate stops the movie.
    if (rate <= 0) {
        Stop();
        return Status::Ok();
    }
    if (renderer_)
        VELL_RETURN_IF_ERROR(renderer_->SetSpeed(media::FromFixed(rate)));
    currentRate_ = rate;
    if (!stream_ && !done_) {
        stream_ = device_.OpenStream();
        periodStart_ = clock_.Now();
        periodFrames_ = 0;
    }
    return Status::Ok();
}

Status Player::RenderUntil(uint64_t frames) {
    std::vector<int16_t> block;
    while (!finished_ && periodFrames_ < frames) {
        const size_t want = size_t(std::min<uint64_t>(kBlockFrames, frames - periodFrames_));
        block.resize(want * audio::kOutputChannels);
        Result<size_t> n = renderer_->Render(block);
        if (!n)
            return n.status();
        if (*n == 0) {
            finished_ = true;
            break;
        }
        block.resize(*n * audio::kOutputChannels);
        ApplyVolumeAndBalance(block);
        VELL_RETURN_IF_ERROR(stream_->Write(block));
        periodFrames_ += *n;
        rendered_ += *n;
    }
    return Status::Ok();
}

void Player::ApplyVolumeAndBalance(std::vector<int16_t>& frames) const {
    if (volume_ == 0x100 && balance_ == 0)
        return;
    // A negative volume is muted; the far side of the balance is scaled by 1 - |balance|.
    const float volume = volume_ > 0 ? float(volume_) / 256.0f : 0.0f;
    const float balance = std::clamp(balance_, -1.0f, 1.0f);
    const float gains[2] = {volume * (balance > 0 ? 1 - balance : 1),
                            volume * (balance < 0 ? 1 + balance : 1)};
    for (size_t i = 0; i < frames.size(); ++i) {
        const float v = std::nearbyint(float(frames[i]) * gains[i % 2]);
        frames[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
    }
}

Status Player::Task(double waitSeconds) {
    if (done_ || currentRate_ == 0 || !stream_)
        return Status::Ok();
    const double rate = audio::kDeviceSampleRate;
    if (waitSeconds > 0) {
        // Wait until what was handed on runs short of the lead (or, with nothing more to render, until it
        // has played), or the time is up.
        const double fedUntil = periodStart_ + double(periodFrames_) / rate;
        const double wanted = finished_ ? fedUntil : fedUntil - kLeadSeconds / 2;
        clock_.SleepUntil(std::min(clock_.Now() + waitSeconds, std::max(clock_.Now(), wanted)));
    }
    const double now = clock_.Now();
    const auto due = uint64_t(std::max(0.0, now - periodStart_ + kLeadSeconds) * rate);
    VELL_RETURN_IF_ERROR(RenderUntil(due));
    // Done once everything was handed on and the clock has passed its end.
    if (finished_ && now >= periodStart_ + double(periodFrames_) / rate) {
        done_ = true;
        Stop();
    }
    return Status::Ok();
}

} // namespace vell::sound
