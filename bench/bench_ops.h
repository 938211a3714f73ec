// What the benchmarks' operation programs share: the movie of a file, and the time of the operation itself.
#pragma once

#include "media/framework/importers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vell::bench {

// The movie of the file; the program ends with status 1 and the reason when it cannot be opened.
inline media::Movie OpenMovieOrExit(const char* path) {
    Result<media::Movie> movie = media::OpenMovieFile(path);
    if (!movie) {
        std::fprintf(stderr, "%s: %d %s\n", path, movie.code(), movie.status().message().c_str());
        std::exit(1);
    }
    return std::move(*movie);
}

// Runs the operation and writes its own time, without the program's start-up (the agent that runs it
// is up already), to the standard error stream as "operation seconds: S"; answers the operation's status.
template <class Operation>
int TimedOperation(Operation&& operation) {
    const auto start = std::chrono::steady_clock::now();
    const int result = operation();
    std::fprintf(stderr, "operation seconds: %.6f\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return result;
}

} // namespace vell::bench
