// The user's scripted input as the processes of a host session share it.
#include "platform/appkit/event_loop.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vell::platform::appkit {
namespace {

// The events one modal session passes on, run until `count` came or a second passed.
std::vector<Event> SessionEvents(size_t count) {
    const size_t before = PassedOnEvents().size();
    const int session = BeginModalSessionForWindow(Window{"TestWindow", {0, 0, 1, 1}, {}});
    for (int turn = 0; turn < 100 && PassedOnEvents().size() < before + count; ++turn)
        RunModalSession(session);
    EndModalSession(session);
    const std::vector<Event> all = PassedOnEvents();
    return std::vector<Event>(all.begin() + std::ptrdiff_t(before), all.end());
}

TEST(SharedInput, AnInputTakenInOneProcessIsGoneForTheOther) {
    std::string path = (std::filesystem::temp_directory_path() / "vell-input-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::setenv(kSharedInputVariable, path.c_str(), 1);
    // Each input is due its delay after the start of the session that takes it.
    SetScriptedInput({*ParseScriptedInput("click@0"), *ParseScriptedInput("key:x@0.2"),
                      *ParseScriptedInput("command-period@0.2")});
    // Another process of the session (the agent, say) takes the first input in its modal session.
    const pid_t other = ::fork();
    if (other == 0) {
        const std::vector<Event> events = SessionEvents(1);
        ::_exit(events.size() == 1 && events[0].type == kEventLeftMouseDown ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // This one gets what is left, in order, characters and modifiers as they were.
    const std::vector<Event> events = SessionEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kEventKeyDown);
    EXPECT_EQ(events[0].characters, "x");
    EXPECT_EQ(events[1].characters, ".");
    EXPECT_EQ(events[1].modifierFlags, kCommandKeyMask);
    ::unsetenv(kSharedInputVariable);
    SetScriptedInput({});
    std::filesystem::remove(path);
}

} // namespace
} // namespace vell::platform::appkit
