/*
 * Keeps a list of Players started from MovieHolders, guards it with one mutex, and polls it from a
 * main run-loop timer that is installed only while a user of it is registered. Play creates a
 * player on the shared output device, applies the pool's stored volume, rate and balance, starts
 * it, and registers the playback user. Idle runs from that timer every kIdleInterval: it drops
 * finished players, gives the rest a task call, and releases the playback use once the list is
 * empty. Players are addressed by a number made from their address. Number 0 means every player,
 * and for settings it also sets the pool's defaults.
 */
#include "media/sound/media_pool.h"

#include <cmath>

#include "platform/corefoundation/run_loop.h"

namespace vell::sound {
namespace {

// Bits of timerUsers_: two possible users, and a flag for the installed timer.
constexpr uint16_t kPlaybackUser = 0x0001;
constexpr uint16_t kSecondUser = 0x0002;
constexpr uint16_t kTimerInstalled = 0x8000;
constexpr double kIdleInterval = 0.1;

// The player's address as an integer. A live object's address is never 0, so 0 stays free to mean
// all players.
uint64_t NumberOf(const Player& player) {
    return reinterpret_cast<uint64_t>(&player);
}

} // namespace

MediaPool::MediaPool() = default;

MediaPool::~MediaPool() {
    if (timer_ != 0)
        platform::corefoundation::RunLoop::Main().RemoveTimer(timer_);
    players_.clear();
}

// 8.8 volume: 1.0 gives 256 and 0.5 gives 128. Values below -128 become -32768, and 127 or more
// becomes 32512 (127 x 256), so the result always fits int16_t.
int16_t MediaPool::VolumeFromValue(float value) {
    if (value < -128)
        return -32768;
    if (value >= 127)
        return 32512;
    return int16_t(std::trunc(value * 256));
}

Status MediaPool::Play(MovieHolder holder) {
    std::lock_guard lock(mutex_);
    Result<audio::OutputDevice*> device = audio::SharedOutputDevice();
    if (!device)
        return device.status();
    Result<std::unique_ptr<Player>> player =
        Player::Create(std::move(holder), **device, audio::DeviceClock());
    if (!player)
        return player.status().code() == err::kParamError ? Status(err::kMemoryFull) : player.status();
    (*player)->SetVolume(VolumeFromValue(volume_));
    (*player)->SetPreferredRate(media::ToFixed(rate_));
    (*player)->SetBalance(balance_);
    // When Start fails, the function returns before the player is stored, so that player is
    // dropped.
    VELL_RETURN_IF_ERROR((*player)->Start());
    players_.push_back(std::move(*player));
    // A second Play finds the playback bit already set and adds no timer.
    UpdateTimerUsers(1);
    return Status::Ok();
}

void MediaPool::Idle() {
    std::lock_guard lock(mutex_);
    if (players_.empty()) {
        // An empty list releases the playback use. The timer stays installed only if the second
        // user still holds it.
        UpdateTimerUsers(-1);
        return;
    }
    for (auto it = players_.begin(); it != players_.end();) {
        if ((*it)->IsDone()) {
            (*it)->Stop();
            it = players_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& player : players_)
        (void)player->Task(0);
}

void MediaPool::UpdateTimerUsers(int user) {
    // 1 and -1 select the playback bit and any other value selects the second user; the sign
    // chooses between registering and releasing. The timer is added for the first user and removed
    // only when neither user bit remains. Both callers shown hold mutex_.
    const uint16_t bit = user == 1 || user == -1 ? kPlaybackUser : kSecondUser;
    const uint16_t other = bit == kPlaybackUser ? kSecondUser : kPlaybackUser;
    if (user > 0) {
        if (timerUsers_ & bit)
            return;
        timerUsers_ |= bit;
        if (!(timerUsers_ & kTimerInstalled)) {
            // The callback captures this and enters Idle, which takes mutex_. The destructor
            // removes the timer.
            timer_ = platform::corefoundation::RunLoop::Main().AddTimer(0, kIdleInterval, [this] { Idle(); });
            timerUsers_ |= kTimerInstalled;
        }
    } else {
        if (!(timerUsers_ & bit))
            return;
        timerUsers_ &= uint16_t(~bit);
        if ((timerUsers_ & kTimerInstalled) && !(timerUsers_ & other)) {
            platform::corefoundation::RunLoop::Main().RemoveTimer(timer_);
            timer_ = 0;
            timerUsers_ &= uint16_t(~kTimerInstalled);
        }
    }
}

template <class Action>
void MediaPool::ForMatching(uint64_t number, Action action) {
    for (auto& player : players_) {
        // Number 0 matches every player. Any other number matches at most one player.
        if (number == 0 || NumberOf(*player) == number)
            action(*player);
    }
}

Status MediaPool::ForEachMovie(uint64_t number, PoolAction action) {
    std::lock_guard lock(mutex_);
    Status status;
    // status ends up as the result of the last Start called, so an earlier failure is replaced by
    // a later success.
    ForMatching(number, [&](Player& player) {
        switch (action) {
        case PoolAction::kStart:
            status = player.Start();
            break;
        case PoolAction::kStop:
            player.Stop();
            break;
        case PoolAction::kPauseResume:
            // Pause or resume is decided per player from its current rate.
            if (player.CurrentRate() == 0)
                status = player.Start();
            else
                player.Stop();
            break;
        }
    });
    return status;
}

Status MediaPool::ApplySetting(uint64_t number, float value, PoolSetting setting) {
    std::lock_guard lock(mutex_);
    // Only number 0 stores the value as the default for players started later.
    if (number == 0) {
        switch (setting) {
        case PoolSetting::kVolume:
            volume_ = value;
            break;
        case PoolSetting::kRate:
            rate_ = value;
            break;
        case PoolSetting::kBalance:
            balance_ = value;
            break;
        }
    }
    Status status;
    ForMatching(number, [&](Player& player) {
        switch (setting) {
        case PoolSetting::kVolume:
            player.SetVolume(VolumeFromValue(value));
            break;
        case PoolSetting::kRate:
            // The preferred rate is always the stored rate_, which equals value only when number
            // is 0. The current rate takes value.
            player.SetPreferredRate(media::ToFixed(rate_));
            status = player.SetRate(media::ToFixed(value));
            break;
        case PoolSetting::kBalance:
            player.SetBalance(value);
            break;
        }
    });
    return status;
}

float MediaPool::GetSetting(uint64_t number, PoolSetting setting) {
    std::lock_guard lock(mutex_);
    if (number == 0)
        return setting == PoolSetting::kVolume ? volume_ : setting == PoolSetting::kRate ? rate_ : balance_;
    // With several matches the last one's value wins, and with no match the result is 0.
    float value = 0;
    ForMatching(number, [&](Player& player) {
        switch (setting) {
        case PoolSetting::kVolume:
            // Converts from 8.8 back to a float: 128 gives 0.5.
            value = float(player.Volume()) / 256.0f;
            break;
        case PoolSetting::kRate:
            value = float(
                media::FromFixed(player.CurrentRate() != 0 ? player.CurrentRate() : player.PreferredRate()));
            break;
        case PoolSetting::kBalance:
            value = player.Balance();
            break;
        }
    });
    return value;
}

bool MediaPool::IsPlaying(uint64_t number) {
    std::lock_guard lock(mutex_);
    bool playing = false;
    // True when any matching player has a nonzero rate.
    ForMatching(number, [&](Player& player) { playing = playing || player.CurrentRate() != 0; });
    return playing;
}

void MediaPool::StopAll() {
    std::lock_guard lock(mutex_);
    for (auto& player : players_)
        player->Stop();
    // The timer use is not released here. The next Idle finds the list empty and releases it.
    players_.clear();
}

size_t MediaPool::Count() {
    std::lock_guard lock(mutex_);
    return players_.size();
}

bool MediaPool::TimerInstalled() {
    std::lock_guard lock(mutex_);
    return (timerUsers_ & kTimerInstalled) != 0;
}

std::vector<uint64_t> MediaPool::Numbers() {
    std::lock_guard lock(mutex_);
    std::vector<uint64_t> numbers;
    for (auto& player : players_)
        numbers.push_back(NumberOf(*player));
    return numbers;
}

MediaPool& GetMediaPool() {
    // Constructed on first call and shared by every caller afterwards.
    static MediaPool pool;
    return pool;
}

} // namespace vell::sound
