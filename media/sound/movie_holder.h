// Owns a movie and the actions that release what it depends on (a temporary intermediate file, a
// previewed movie kept alive by its copy): releasing the holder drops the movie, then runs the actions
// in the order they were added. Moving a holder hands both over; the target releases what it held.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "media/framework/movie.h"

namespace vell::sound {

class MovieHolder {
public:
    MovieHolder() = default;
    explicit MovieHolder(media::Movie movie) : movie_(std::move(movie)) {}
    ~MovieHolder() { Release(); }
    MovieHolder(MovieHolder&& other) noexcept { *this = std::move(other); }
    MovieHolder& operator=(MovieHolder&& other) noexcept;
    MovieHolder(const MovieHolder&) = delete;
    MovieHolder& operator=(const MovieHolder&) = delete;

    bool Empty() const { return !movie_.has_value(); }
    media::Movie& movie() { return *movie_; }
    const media::Movie& movie() const { return *movie_; }
    // Replaces the movie, keeping the release actions.
    void Reset(media::Movie movie) { movie_ = std::move(movie); }
    void AddRelease(std::function<void()> action) { releases_.push_back(std::move(action)); }
    void Release();

private:
    std::optional<media::Movie> movie_;
    std::vector<std::function<void()>> releases_;
};

} // namespace vell::sound
