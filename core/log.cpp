/*
 * Keeps one process-wide log file behind a lazily built state record: a mutex guards the open
 * descriptor and the name, while the level mask is atomic so it can be tested without locking.
 * LogOpen works out the path from the name, takes the mask from the shared globals when they
 * exist, and swaps in a fresh descriptor under the lock. LogPrintf formats into an exactly sized
 * string and hands it to LogWrite, which prefixes the time, name and thread and appends CR LF. The
 * helpers pick a state folder, creating it when needed, and open the file only when it is a
 * regular file owned by the user.
 */
#include "core/log.h"

#include "base/io.h"
#include "core/globals.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

// The mutex guards fd and name; mask is atomic so LogIsEnabled never takes the lock.
struct LogState {
    std::mutex mutex;
    // -1 means the log is closed; LogWrite then drops every message.
    int fd = -1;
    std::string name;
    std::atomic<uint32_t> mask{kLogInitialMask};
};

LogState& State() {
    static LogState state;
    return state;
}

// An unset variable and an empty one are both answered as nullptr, so callers treat them alike.
const char* Environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Creates the folder and its missing parents, each new one with mode 0700; answers whether it exists.
bool MakeFolders(const std::string& path) {
    // Creates each prefix in turn, starting the search at 1 so an absolute path's leading "/" does
    // not give an empty prefix: "/a/b" tries "/a", then "/a/b" when find answers npos and substr
    // takes the whole path.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    // A component that already existed may be a plain file, so the final path is checked to be a
    // folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The user's state folder (created when needed), else the temporary folder.
std::string LogFolder() {
    // A relative XDG_STATE_HOME is ignored, and the lookup falls through to HOME.
    if (const char* state = Environment("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        if (MakeFolders(state))
            return state;
    }
    if (const char* home = Environment("HOME")) {
        std::string folder = std::string(home) + "/.local/state";
        if (MakeFolders(folder))
            return folder;
    }
    // TMPDIR and /tmp are taken as they are, neither created nor checked.
    if (const char* temporary = Environment("TMPDIR"))
        return temporary;
    return "/tmp";
}

bool UsableName(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string NameOrDefault(const char* name) {
    return name != nullptr && *name != '\0' ? name : "application";
}

// Opens the file for appending without following a symbolic link and without blocking on anything
// that is not a regular file; refuses files of other users. A file above the restart size is emptied.
int OpenLogFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no reader, and O_NOFOLLOW refuses a
    // final symbolic link.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info;
    bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    // The file is emptied only after the type and owner checks pass, so another user's file or a
    // non-regular file is never truncated.
    if (usable && static_cast<uint64_t>(info.st_size) > kLogRestartSize)
        usable = ftruncate(fd, 0) == 0;
    if (usable) {
        // Blocking is switched back on so later writes behave normally on the regular file.
        int flags = fcntl(fd, F_GETFL);
        usable = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    if (!usable) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string CurrentTimeText() {
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr)
        return "??? ?? ??:??:??";
    return LogTimeText(local);
}

} // namespace

std::string LogFilePath(const char* name) {
    std::string fileName = NameOrDefault(name);
    // An empty path makes LogOpen leave the log closed.
    if (!UsableName(fileName))
        return {};
    return LogFolder() + "/" + fileName + ".log";
}

bool LogOpen(const char* name) {
    LogState& state = State();
    std::string path = LogFilePath(name);
    // The mask is set before the lock is taken; it is atomic and needs none.
    if (const VELLARIONGLOBALS* globals = SharedGlobals())
        LogSetMask(LogMaskForLevel(globals->logLevel));
    std::lock_guard lock(state.mutex);
    if (state.fd >= 0)
        close(state.fd);
    state.name = NameOrDefault(name);
    // The name is stored even when the open fails, but LogWrite checks fd first and writes
    // nothing.
    state.fd = path.empty() ? -1 : OpenLogFile(path);
    return state.fd >= 0;
}

void LogClose() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.fd >= 0)
        close(state.fd);
    state.fd = -1;
    state.name.clear();
}

bool LogIsOpen() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.fd >= 0;
}

void LogVPrintf(int level, const char* format, va_list args) {
    if (format == nullptr || !LogIsEnabled(level))
        return;
    va_list measure;
    // The measuring call consumes a va_list, so it works on a copy and leaves args for the real
    // formatting.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    // One extra byte for vsnprintf's terminator, removed again by pop_back: "hello %d" with 5
    // measures 7 and needs 8.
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
    if (state.fd < 0)
        return;
    char thread[32];
    std::snprintf(thread, sizeof thread, "%p", reinterpret_cast<void*>(pthread_self()));
    std::string line =
        CurrentTimeText() + " " + state.name + "[" + thread + "]: " + (message ? message : "") + "\r\n";
    WriteAll(state.fd, line.data(), line.size());
}

bool LogIsEnabled(int level) {
    // Only the low three bits of the level count: level 10 tests bit 2, and level -1 tests bit 7.
    return (LogGetMask() >> (level & 7)) & 1u;
}

uint32_t LogGetMask() {
    return State().mask.load();
}

void LogSetMask(uint32_t mask) {
    // Values are clamped to 8 bits: 0x1FF is stored as 255.
    State().mask.store(mask > 255 ? 255 : mask);
}

uint32_t LogSwapMask(uint32_t mask) {
    return State().mask.exchange(mask > 255 ? 255 : mask);
}

int LogMaskToLevel(uint32_t mask) {
    // Scans from bit 7 down, so 0x05 gives 2 and bits above 7 are never looked at.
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
    // After clamping the shift is at most 8: level 2 gives (1 << 3) - 1 = 7, level 7 gives 255.
    return (1u << (level + 1)) - 1;
}

std::string LogTimeText(const std::tm& local) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? kMonths[local.tm_mon] : "???";
    char text[64];
    // %2d pads days below 10 with a blank, so the field stays 15 characters wide.
    std::snprintf(text, sizeof text, "%s %2d %02d:%02d:%02d", month, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text;
}

void PrintErrorToStderr(int a, int b) {
    std::fprintf(stderr, "Vellarion error #%d/%d.\n", a, b);
}

} // namespace vell
