/*
 * Move assignment and release of a holder: the target gives up its own movie and actions before it
 * takes the source's.
 */
#include "media/sound/movie_holder.h"

namespace vell::sound {

MovieHolder& MovieHolder::operator=(MovieHolder&& other) noexcept {
    if (this != &other) {
        Release();
        movie_ = std::move(other.movie_);
        releases_ = std::move(other.releases_);
        other.movie_.reset();
        other.releases_.clear();
    }
    return *this;
}

void MovieHolder::Release() {
    movie_.reset();
    // The list is moved out before any action runs, so each action runs at most once.
    std::vector<std::function<void()>> releases = std::move(releases_);
    releases_.clear();
    for (auto& release : releases)
        release();
}

} // namespace vell::sound
