// The agent process as the plug-in starts and ends it, with shell scripts in the agent's place: what it
// inherits, and what ends with it.
#include "agentlink/agent_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace vell::agentlink {
namespace {

constexpr int kLimitMs = 10000;

TEST(AgentProcessTest, InheritsItsServicePortAndNoOtherDescriptorOfTheHost) {
    // Not close-on-exec, as a host's database file may be; above the service port's number.
    UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    UniqueFd leaked(::fcntl(null.Get(), F_DUPFD, kAgentServiceFd + 10));
    ASSERT_TRUE(leaked.Valid());
    std::string fd = std::to_string(leaked.Get());
    AgentProcess agent;
    ASSERT_EQ(SpawnAgent({"/bin/sh", "-c",
                          "[ -e /proc/$$/fd/" + std::to_string(kAgentServiceFd) +
                              " ] || exit 2; "
                              "[ -e /proc/$$/fd/" +
                              fd + " ] && exit 3; exit 0"},
                         agent),
              0);
    ASSERT_TRUE(WaitForEnd(agent, kLimitMs));
    EXPECT_EQ(agent.exitStatus, 0); // 2: no service port; 3: the host's descriptor
}

TEST(AgentProcessTest, WhatTheAgentStartedEndsWithIt) {
    struct Case {
        const char* name;
        const char* script; // starts a process in the agent's group and writes its pid to $0
        std::function<void(AgentProcess&)> end;
    } cases[] = {
        {"terminated", "sleep 60 & echo $! > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; wait",
         [](AgentProcess& agent) { TerminateAgent(agent); }},
        {"ended by itself", "sleep 60 & echo $! > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"",
         [](AgentProcess& agent) { EXPECT_TRUE(WaitForEnd(agent, kLimitMs)); }},
    };
    for (const Case& c : cases) {
        std::string started =
            std::filesystem::temp_directory_path() / ("vellarion-group-" + std::to_string(::getpid()));
        std::filesystem::remove(started);
        AgentProcess agent;
        ASSERT_EQ(SpawnAgent({"/bin/sh", "-c", c.script, started}, agent), 0) << c.name;
        for (int i = 0; i < kLimitMs / 5 && !std::filesystem::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pid_t child = 0;
        std::ifstream(started) >> child;
        std::filesystem::remove(started);
        ASSERT_GT(child, 0) << c.name;
        UniqueFd childPidfd = OpenPidfd(child);
        ASSERT_TRUE(childPidfd.Valid()) << c.name;

        c.end(agent);
        EXPECT_TRUE(agent.reaped) << c.name;
        pollfd p{childPidfd.Get(), POLLIN, 0};
        bool ended = ::poll(&p, 1, kLimitMs) == 1;
        EXPECT_TRUE(ended) << c.name;
        if (!ended)
            ::kill(child, SIGKILL);
    }
}

} // namespace
} // namespace vell::agentlink
