// The player pool: the sounds that play in the background, kept playing by a timer on the main run loop
// (every 0.1 s) that removes each when it has played to its end, and the default volume, tempo and
// balance every new playback starts with. One pool per process. A player is named by an opaque number;
// 0 means all players for commands and the defaults for settings.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "media/sound/player.h"

namespace vell::sound {

enum class PoolAction { kStart, kStop, kPauseResume };
enum class PoolSetting { kVolume, kRate, kBalance };

class MediaPool {
public:
    MediaPool();
    virtual ~MediaPool();

    // Plays the holder's movie in the background with the default volume, rate and balance; -108 when
    // it cannot be added, the device's code when the device cannot be opened.
    Status Play(MovieHolder holder);
    // The timer's work: releases the players that are done (and the timer when none is left), then
    // gives every player its task.
    void Idle();
    // Users of the timer: +1/+2 set bit 0/1 (installing the timer), -1/-2 clear it (removing the timer
    // when the other bit is clear).
    void UpdateTimerUsers(int user);
    Status ForEachMovie(uint64_t number, PoolAction action);
    Status ApplySetting(uint64_t number, float value, PoolSetting setting);
    float GetSetting(uint64_t number, PoolSetting setting);
    bool IsPlaying(uint64_t number);
    void StopAll();

    size_t Count();
    bool TimerInstalled();
    // The numbers of the pooled players, in the order added.
    std::vector<uint64_t> Numbers();

    // The 8.8 volume of a setting value: x 256 truncated, below -128 gives -32768, 127 or more 32512.
    static int16_t VolumeFromValue(float value);

private:
    template <class Action>
    void ForMatching(uint64_t number, Action action);

    std::recursive_mutex mutex_;
    std::list<std::unique_ptr<Player>> players_;
    uint16_t timerUsers_ = 0;
    uint64_t timer_ = 0;
    float volume_ = 1.0f;
    float rate_ = 1.0f;
    float balance_ = 0.0f;
};

// The process's pool, built on first use.
MediaPool& GetMediaPool();

} // namespace vell::sound
