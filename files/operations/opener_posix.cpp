#include "files/operations/opener.h"

#include "base/error_codes.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "files/paths/path_utilities.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vell::files {
namespace {

constexpr int kExecReportTimeoutMs = 5000;
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string search = path != nullptr && *path != '\0' ? path : kDefaultSearchPath;
    size_t start = 0;
    for (;;) {
        size_t end = search.find(':', start);
        std::string folder = search.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + name;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        if (end == std::string::npos)
            return std::nullopt;
        start = end + 1;
    }
}

// The grandchild: the opener with /dev/null as its input and output, no descriptor of ours, and a
// session of its own; an exec failure is written to the report pipe. Only async-signal-safe calls.
[[noreturn]] void RunOpener(const char* program, char* const argv[], int devNull, int report) {
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    setsid();
    execve(program, argv, environ);
    int error = errno;
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

} // namespace

Status OpenWithOpener(const std::string& path) {
    const char* setting = std::getenv("VELLARION_OPENER");
    std::optional<std::string> program =
        FindProgram(setting != nullptr && *setting != '\0' ? setting : kDefaultOpener);
    if (!program)
        return ErrnoToOSErr(ENOENT);
    std::string argument = path;
    std::vector<char*> argv = {program->data(), argument.data(), nullptr};

    UniqueFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
    int pipeFds[2];
    if (!devNull.Valid() || pipe2(pipeFds, O_CLOEXEC) != 0)
        return ErrnoToOSErr(errno);
    UniqueFd reportRead(pipeFds[0]);
    UniqueFd reportWrite(pipeFds[1]);

    // Started through an intermediate child that exits at once, so the opener is nobody's child here
    // and is never waited for.
    pid_t child = fork();
    if (child < 0)
        return ErrnoToOSErr(errno);
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0)
            RunOpener(program->c_str(), argv.data(), devNull.Get(), reportWrite.Get());
        _exit(grandchild < 0 ? 1 : 0);
    }
    reportWrite.Reset();
    int childStatus = 0;
    RetryOnEintr([&] { return waitpid(child, &childStatus, 0); });
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
        return ErrnoToOSErr(EAGAIN);

    // The pipe closes when the opener's program starts; an error number arrives when it cannot.
    pollfd ready{reportRead.Get(), POLLIN, 0};
    if (poll(&ready, 1, kExecReportTimeoutMs) <= 0)
        return err::kNoError;
    int error = 0;
    if (read(reportRead.Get(), &error, sizeof error) == sizeof error)
        return ErrnoToOSErr(error);
    return err::kNoError;
}

} // namespace vell::files
