/*
 * Holds the platform-independent half of the process log; opening the file, building its path and
 * naming the thread come from the platform functions. One lazily built state record holds a
 * UniqueFd, the log's name and an atomic level mask. The mutex guards the file and name for open,
 * close and write, while the mask is read and changed without it. Messages are formatted into an
 * exactly sized string and written as one line of time, name, thread and text.
 */
#include "core/log/log.h"

#include "base/io.h"
#include "base/unique_fd.h"
#include "core/log/log_platform.h"
#include "core/shared/globals.h"
#include "core/texts/time_text.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace vell {
namespace {

// The mutex guards file and name; mask is atomic so level checks need no lock.
struct LogState {
    std::mutex mutex;
    UniqueFd file;
    std::string name;
    std::atomic<uint32_t> mask{kLogInitialMask};
};

LogState& State() {
    static LogState state;
    return state;
}

std::string CurrentTimeText() {
    std::tm local{};
    // On failure the fallback keeps the time field at 15 characters.
    if (!LocalTime(std::time(nullptr), local))
        return "??? ?? ??:??:??";
    return LogTimeText(local);
}

} // namespace

std::string LogNameOrDefault(const char* name) {
    return name != nullptr && *name != '\0' ? name : "application";
}

bool LogOpen(const char* name) {
    LogState& state = State();
    std::string path = LogFilePath(name);
    // Taken from the shared level before locking; LogMaskForLevel clamps any stored level to 0 to
    // 7.
    if (const VELLARIONGLOBALS* globals = SharedGlobals())
        LogSetMask(LogMaskForLevel(globals->logLevel));
    std::lock_guard lock(state.mutex);
    // The earlier descriptor is closed first, so a failed reopen leaves the log closed rather than
    // writing to the old file.
    state.file.Reset();
    state.name = LogNameOrDefault(name);
    // An empty path, from a name that cannot be a file name, leaves the log closed.
    if (!path.empty())
        state.file = OpenLogFile(path);
    return state.file.Valid();
}

void LogClose() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.file.Reset();
    state.name.clear();
}

void LogVPrintf(int level, const char* format, va_list args) {
    if (format == nullptr || !LogIsEnabled(level))
        return;
    va_list measure;
    // The measuring call consumes its va_list, so it works on a copy and keeps args for the real
    // formatting.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    // The extra byte holds vsnprintf's terminator and is dropped by pop_back.
    std::string message(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, args);
    message.pop_back();
    LogWrite(message.c_str());
}

void LogPrintf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintf(level, format, args);
    va_end(args);
}

void LogWrite(const char* message) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.file.Valid())
        return;
    // A null message is written as an empty text, so the line keeps its shape.
    std::string line = CurrentTimeText() + " " + state.name + "[" + LogThreadText() +
                       "]: " + (message ? message : "") + "\r\n";
    WriteAll(state.file.Get(), line.data(), line.size());
}

bool LogIsEnabled(int level) {
    // Only the low three bits of the level choose the mask bit: level 10 tests bit 2.
    return (LogGetMask() >> (level & 7)) & 1u;
}

uint32_t LogGetMask() {
    return State().mask.load();
}

void LogSetMask(uint32_t mask) {
    State().mask.store(mask > 255 ? 255 : mask);
}

uint32_t LogSwapMask(uint32_t mask) {
    return State().mask.exchange(mask > 255 ? 255 : mask);
}

int LogMaskToLevel(uint32_t mask) {
    for (int level = 7; level >= 0; --level) {
        if ((mask >> level) & 1u)
            return level;
    }
    return 3;
}

uint32_t LogMaskForLevel(int32_t level) {
    if (level < 0)
        level = 0;
    if (level > 7)
        level = 7;
    // Level 3 gives (1 << 4) - 1 = 15, enabling levels 0 to 3.
    return (1u << (level + 1)) - 1;
}

std::string LogTimeText(const std::tm& local) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? kMonths[local.tm_mon] : "???";
    char text[64];
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", month, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
}

void PrintErrorToStderr(int a, int b) {
    std::fprintf(stderr, "Vellarion error #%d/%d.\n", a, b);
}

} // namespace vell
