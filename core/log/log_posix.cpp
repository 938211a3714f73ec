// The log file on POSIX systems: in the user's state folder, private to the user, started afresh above
// the restart size.
#include "core/log/log.h"
#include "core/log/log_platform.h"

#include "base/environment.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

// Creates the folder and its missing parents, each new one with mode 0700; answers whether it exists.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The user's state folder (created when needed), else the temporary folder.
std::string LogFolder() {
    if (std::optional<std::string> state = GetNonEmptyEnv("XDG_STATE_HOME"); state && state->front() == '/') {
        if (MakeFolders(*state))
            return *state;
    }
    if (std::optional<std::string> home = GetNonEmptyEnv("HOME")) {
        std::string folder = *home + "/.local/state";
        if (MakeFolders(folder))
            return folder;
    }
    return GetNonEmptyEnv("TMPDIR").value_or("/tmp");
}

bool UsableName(const std::string& name) {
    return name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

std::string LogFilePath(const char* name) {
    std::string fileName = LogNameOrDefault(name);
    if (!UsableName(fileName))
        return {};
    return LogFolder() + "/" + fileName + ".log";
}

// Opens the file for appending without following a symbolic link and without blocking on anything
// that is not a regular file; refuses files of other users. A file above the restart size is emptied.
UniqueFd OpenLogFile(const std::string& path) {
    UniqueFd fd(
        open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.Valid())
        return {};
    struct stat info;
    bool usable = fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    if (usable && static_cast<uint64_t>(info.st_size) > kLogRestartSize)
        usable = ftruncate(fd.Get(), 0) == 0;
    if (usable) {
        int flags = fcntl(fd.Get(), F_GETFL);
        usable = flags >= 0 && fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    return usable ? std::move(fd) : UniqueFd();
}

std::string LogThreadText() {
    char thread[32];
    std::snprintf(thread, sizeof thread, "%p", reinterpret_cast<void*>(pthread_self()));
    return thread;
}

} // namespace vell
