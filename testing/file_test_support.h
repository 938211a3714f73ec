// A sandbox for the tests of paths and file functions: a temporary folder with a home folder and a
// volumes folder, and the environment pointing at them while the sandbox lives. Nothing outside the
// temporary folder is touched; it is removed (without following links) at the end.
#pragma once

#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vell::testing {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The names of a folder's items, hidden ones included, in bytewise order, separated by blanks.
inline std::string Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// <tmp>/vell-XXXXXX/ with home/ (HOME), Volumes/ (the volumes folder, holding the volume Data), and
// the settings of the boot volume's name ("Linux"), the trash (left to XDG_DATA_HOME in home/) and the
// opener (a script that records its arguments in opened.txt instead of opening anything).
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "vell-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = fs::canonical(pattern);
        fs::create_directories(Home());
        fs::create_directories(Volumes() / "Data");
        std::string opener = (root_ / "opener.sh").string();
        WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                              (root_ / "opened.txt").string() + "\"\n");
        fs::permissions(opener, fs::perms::owner_all);
        env_.push_back(std::make_unique<ScopedEnv>("HOME", Home().c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_VOLUMES_FOLDER", Volumes().c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_BOOT_VOLUME_NAME", "Linux"));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_TRASH_FOLDER", nullptr));
        env_.push_back(std::make_unique<ScopedEnv>("VELLARION_OPENER", opener.c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", nullptr));
        env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", nullptr));
        env_.push_back(std::make_unique<ScopedEnv>("TMPDIR", root_.c_str()));
    }
    ~Sandbox() {
        env_.clear();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& Root() const { return root_; }
    fs::path Home() const { return root_ / "home"; }
    fs::path Volumes() const { return root_ / "Volumes"; }
    fs::path Data() const { return Volumes() / "Data"; }
    fs::path OpenedLog() const { return root_ / "opened.txt"; }

    // The root in the database's path style on the boot volume: "/Linux/<tmp>/vell-XXXXXX".
    std::string FMRoot() const { return "/Linux" + root_.string(); }

private:
    fs::path root_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Runs the body in a child process and answers the text it returns (a note of the failure when the
// process crashed). `enter` runs first in the child and makes it what the test needs; when it cannot
// (false), or no child can be made, the answer is none and the test is to be skipped.
template <typename Enter, typename Body>
std::optional<std::string> RunInChild(Enter enter, Body body) {
    constexpr int kCannotEnter = 2;
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        if (!enter())
            _exit(kCannotEnter);
        const std::string answer = body();
        const bool sent =
            write(channel[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::string answer;
    char chunk[4096];
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        answer.append(chunk, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotEnter)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the body's process ended abnormally (wait status " + std::to_string(status) + ")";
    return answer;
}

// The user a test runs a body as when permissions must apply: nobody when the tests run as root (who
// passes every permission check), else the tests' own user.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

// Runs the body in a child process under a user without privileges (see RunInChild). Run as root, the
// sandbox's items are handed to that user first, so that the body finds them as its own.
template <typename Body>
std::optional<std::string> RunUnprivileged(const Sandbox& sandbox, Body body) {
    if (geteuid() == 0) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(sandbox.Root(), error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            lchown(it->path().c_str(), kUnprivilegedUser, kUnprivilegedGroup);
        lchown(sandbox.Root().c_str(), kUnprivilegedUser, kUnprivilegedGroup);
    }
    return RunInChild(
        [&] {
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedGroup) != 0 ||
                                   setuid(kUnprivilegedUser) != 0))
                return false;
            return access(sandbox.Root().c_str(), R_OK | W_OK | X_OK) == 0; // else it cannot be reached
        },
        body);
}

// Runs the body in a child process with a mount namespace of its own, in which the folder `from` is
// bind-mounted on the folder `to` (see RunInChild). Needs the privilege to make mounts.
template <typename Body>
std::optional<std::string> RunWithBindMount(const fs::path& from, const fs::path& to, Body body) {
    return RunInChild(
        [&] {
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
        },
        body);
}

// Runs the body in a child process with a mount namespace of its own, in which a file system of `bytes`
// bytes (tmpfs) is mounted on the folder `at`, so that writes there find the disk full (see
// RunInChild). Needs the privilege to make mounts.
template <typename Body>
std::optional<std::string> RunWithSmallDisk(const fs::path& at, size_t bytes, Body body) {
    return RunInChild(
        [&] {
            const std::string options = "size=" + std::to_string(bytes);
            return unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        },
        body);
}

// Runs the body in a child process that the system ends, as a kill would, when a file it writes grows
// beyond `bytes` (SIGXFSZ, without a core file). True when the process ended so; false when it ended
// otherwise or could not be made.
template <typename Body>
bool RunUntilEndedHalfWay(rlim_t bytes, Body body) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const struct rlimit noCore = {0, 0};
        const struct rlimit limit = {bytes, bytes};
        std::signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_CORE, &noCore) == 0 && setrlimit(RLIMIT_FSIZE, &limit) == 0)
            body();
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

} // namespace vell::testing
