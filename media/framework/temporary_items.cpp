/*
 * Makes uniquely named empty files in the temporary-items folder and finds the folder part of a
 * path. Names come from a counter shared across threads, seeded from a 60 Hz tick count.
 * ReserveTemporaryFile creates each file exclusively, and a taken name makes the loop try the next
 * number.
 */
#include "media/framework/temporary_items.h"

#include "base/file_access.h"
#include "base/file_errors.h"
#include "base/temporary_items.h"
#include "media/framework/temporary_items_platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace vell::media {
namespace {

constexpr int kNameAttempts = 1000;

} // namespace

std::string FolderOfPath(const std::string& path) {
    // Takes the last separator; on Windows backslash is a separator too, so "a\\b" splits like
    // "a/b".
    const size_t slash = path.find_last_of(kFolderSeparators);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
#ifdef _WIN32
    if (slash == 2 && path[1] == ':') // a drive's root keeps its separator: "C:\\"
        return path.substr(0, 3);
#endif
    return path.substr(0, slash);
}

Result<std::string> CreateTemporaryFile(std::string_view extension) {
    // At most 16 characters and no separators, so the name cannot leave the folder or grow without
    // bound.
    if (extension.size() > 16 || extension.find_first_of("/\\") != std::string_view::npos)
        return Status(err::kParamError);
    Result<std::string> folder = TemporaryItemsFolder();
    if (!folder)
        return folder.status();
    // The tick count names the file as the system's temporary names do; a taken name moves on.
    static std::atomic<unsigned> last{0};
    // Milliseconds times 60 / 1000 gives ticks of a sixtieth of a second: 2500 ms gives 150.
    auto ticks = unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count() *
                          60 / 1000);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Each attempt claims a number above the last one handed out in this process; when another
        // thread moved the counter first, the exchange fails and this attempt is spent.
        unsigned previous = last.load();
        unsigned tick = std::max(ticks, previous + 1);
        if (!last.compare_exchange_strong(previous, tick))
            continue;
        const std::string path =
            *folder + kFolderSeparator + "temp-" + std::to_string(tick) + std::string(extension);
        const int error = ReserveTemporaryFile(path);
        if (error == 0)
            return path;
        // Only EEXIST moves on to the next number; any other error ends the call.
        if (error != EEXIST)
            return Status(FileErrorFromErrno(error));
    }
    // All 1000 attempts raced or found names taken.
    return Status(err::kDuplicateName);
}

} // namespace vell::media
