/*
 * File calls by path on POSIX, where UTF-8 paths go to the system unchanged; opens and removals
 * that change an item are handed to the file-place helpers.
 */
#include "base/file_access.h"

#include "base/file_place.h"
#include "base/io.h"

#include <cstdlib>
#include <memory>

#include <sys/types.h>
#include <unistd.h>

namespace vell {

namespace {

// Without a 64-bit off_t, offsets and sizes past 2 GiB would not fit.
static_assert(sizeof(off_t) == 8, "files over 2 GiB need the 64-bit file offsets (_FILE_OFFSET_BITS=64)");

// What makes an open change the item: it writes it or may create it.
constexpr int kChangingFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

} // namespace

int OpenPath(const std::string& path, int flags, int mode) {
    // Any writing or creating flag sends the open to OpenInFilePlace; read-only opens go straight
    // to open, repeated while interrupted.
    if ((flags & kChangingFlags) != 0)
        return OpenInFilePlace(path, flags, mode);
    return RetryOnEintr([&] { return ::open(path.c_str(), flags, mode); });
}

int StatPath(const std::string& path, struct stat& info) {
    return ::stat(path.c_str(), &info);
}

int LinkStatPath(const std::string& path, struct stat& info) {
    return ::lstat(path.c_str(), &info);
}

int RemoveFile(const std::string& path) {
    return RemoveInFilePlace(path);
}

bool MayWrite(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

std::optional<std::string> RealPath(const std::string& path) {
    // realpath with a null buffer returns malloc storage, which the unique_ptr releases with free.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (real == nullptr)
        return std::nullopt;
    return std::string(real.get());
}

} // namespace vell
