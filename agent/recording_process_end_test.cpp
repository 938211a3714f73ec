// Recordings when a process ends in the middle of them: the host during a synchronous recording (the
// agent finishes the file before it ends), and the agent during an asynchronous one (the next
// Vell_RecordSoundStop says so). The real agent of the bundle records a tone.
#include "hostapi/host.h"
#include "hostapi/registry.h"
#include "hostapi/session.h"
#include "testing/file_test_support.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vell::agent {
namespace {

using testing::Sandbox;
using testing::ScopedEnv;

constexpr auto kStep = std::chrono::milliseconds(10);
constexpr int kLimitSteps = 1000; // 10 seconds

// The hidden files left in the folder (a recording's file in the making among them).
std::vector<std::string> HiddenFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.')
            names.push_back(name);
    }
    return names;
}

// The file's duration as ffprobe reads it; 0 when it cannot read it.
double ProbedDuration(const std::string& path) {
    FILE* pipe = ::popen(
        ("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "' 2>/dev/null").c_str(),
        "r");
    if (pipe == nullptr)
        return 0;
    double seconds = 0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = 0;
    ::pclose(pipe);
    return seconds;
}

// The size of the largest file that a process holds open in the folder: a file in the making has no
// name there until it is complete. 0 for none.
uintmax_t LargestOpenFileIn(const std::filesystem::path& folder) {
    const std::filesystem::path place = std::filesystem::canonical(folder);
    uintmax_t largest = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        std::error_code gone; // processes end meanwhile
        for (std::filesystem::directory_iterator fd(process->path() / "fd", gone); !gone && fd != end;
             fd.increment(gone)) {
            std::error_code unreadable;
            const std::filesystem::path file = std::filesystem::read_symlink(fd->path(), unreadable);
            struct stat info {};
            if (!unreadable && file.parent_path() == place && ::stat(fd->path().c_str(), &info) == 0 &&
                S_ISREG(info.st_mode))
                largest = std::max<uintmax_t>(largest, static_cast<uintmax_t>(info.st_size));
        }
    }
    return largest;
}

// Waits until every child process has ended (this process reaps what it is handed as subreaper).
bool AllChildrenEnded() {
    for (int i = 0; i < kLimitSteps; ++i) {
        const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
        if (ended < 0 && errno == ECHILD)
            return true;
        if (ended == 0)
            std::this_thread::sleep_for(kStep);
    }
    return false;
}

TEST(RecordingAcrossProcessEnds, TheHostEndingDuringASynchronousRecordingLeavesItsFileFinished) {
    // The agent outlives the host here: as this process's descendant it is handed to it to be reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Case {
        const char* systemVersion; // chooses the recorder
        const char* target;
    } cases[] = {{"", "current.wav"}, {"10.4.11", "older.mov"}};
    for (const Case& c : cases) {
        Sandbox sandbox;
        ScopedEnv input("VELLARION_AUDIO_INPUT", "tone");
        ScopedEnv version("VELLARION_SYSTEM_VERSION", c.systemVersion);
        const std::filesystem::path folder = sandbox.Root() / "recordings";
        std::filesystem::create_directory(folder);
        const std::string target = folder / c.target;
        const std::string calculation = "Vell_RecordSoundStart ( \"/Linux" + target + "\" )";
        const char* argv[] = {VELLHOST_PROGRAM,    "--bundle", VELL_BUNDLE_DIR, "-e",
                              calculation.c_str(), nullptr};
        pid_t host = 0;
        ASSERT_EQ(::posix_spawn(&host, VELLHOST_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ),
                  0);
        // The recording runs once its file in the making holds a second of sound.
        bool recording = false;
        for (int i = 0; i < kLimitSteps && !recording; ++i) {
            std::this_thread::sleep_for(kStep);
            recording = LargestOpenFileIn(folder) > 176400;
        }
        EXPECT_TRUE(recording) << c.target;
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
        EXPECT_TRUE(AllChildrenEnded()) << c.target;
        EXPECT_GE(ProbedDuration(target), 1.0) << c.target;
        EXPECT_EQ(HiddenFiles(folder), std::vector<std::string>()) << c.target;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The bundle's agent this process started (the plug-in runs in this process); 0 for none.
pid_t AgentPid() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(Toxwell32)") == std::string::npos)
            continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state != 'Z')
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

TEST(RecordingAcrossProcessEnds, StopAfterTheAgentEndedDuringTheRecordingSaysSo) {
    Sandbox sandbox;
    ScopedEnv input("VELLARION_AUDIO_INPUT", "tone");
    hostapi::Registry::Instance().Reset();
    std::optional<hostapi::HostSession> session(std::in_place, VELL_BUNDLE_DIR);
    ASSERT_EQ(session->Init(), 57);
    auto eval = [&](const std::string& calculation) {
        hostapi::Evaluation e = session->Evaluate(calculation);
        return e.ok() ? host::ConstDataRef(e.value.get()).GetAsText().ToUTF8()
                      : "<failed: " + e.message + ">";
    };
    EXPECT_EQ(eval("Vell_RecordSoundStart ( \"" + sandbox.FMRoot() + "/r.wav\" ; 1 ) & Vell_GetLastError"),
              "$0:");
    const pid_t agent = AgentPid();
    ASSERT_GT(agent, 0);
    ::kill(agent, SIGKILL);
    ::waitpid(agent, nullptr, 0);
    EXPECT_EQ(eval("Vell_RecordSoundStop & Vell_GetLastError"),
              "$-308:Vell_RecordSoundStop: The required process ended. Recording error. The recording ended "
              "with the process that made it. The file holds what was recorded until then.");
    // Told once: the recording is over.
    EXPECT_EQ(eval("Vell_RecordSoundStop & Vell_GetLastError"),
              "$-3155:Vell_RecordSoundStop: Plug-in tried to issue a call in a wrong internal state. Please "
              "contact, developer. Recording error.");
    session.reset();
    hostapi::Registry::Instance().Reset();
}

} // namespace
} // namespace vell::agent
