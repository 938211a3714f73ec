// Playing a sound: the range chosen, the movie prepared (picture tracks off, the range copied), then
// played in the foreground until it ends or is stopped, or handed to the pool.
#pragma once

#include <cstdint>
#include <functional>

#include "media/sound/media_pool.h"
#include "media/sound/movie_holder.h"

namespace vell::sound {

inline constexpr int32_t kPlayToEnd = 0x7FFFFFFF;

// Disables the visual tracks, sets the range [start, end) (16.16 s; end kPlayToEnd or negative: the
// end; negative start: 0; both at most the duration; swapped when end < start) and replaces the holder's
// movie by a copy of it, the loaded movie staying alive in the holder's release list. The copy gets the
// pool's default volume.
Status PreparePlayback(MovieHolder& holder, int32_t fixedStart, int32_t fixedEnd);

// Plays the holder's movie at the pool's default rate and balance until it is done (0), or until
// `stopRequested` answers true (-128); `started` runs once it plays. Checks at least every 200 ms.
Status PlaySynchronously(MovieHolder holder, const std::function<bool()>& stopRequested,
                         const std::function<void()>& started);

} // namespace vell::sound
