// vellhost reading its script from standard input, through pipes (POSIX only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vellhost {
namespace {

// With the script "-", each line is answered before the next is read: a program can send a calculation,
// read its result and only then send the next.
TEST(VellhostStandardInput, AScriptOnStandardInputIsAnsweredALineAtATime) {
    int input[2], output[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> arguments = {VELLHOST_PROGRAM, "--bundle", VELLHOST_TEST_BUNDLE, "--script",
                                          "-"};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VELLHOST_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    // What the program writes until `end`, its end of output, or 10 seconds of silence (a program that
    // waits for more input than it was given fails the test instead of hanging it).
    auto readUntil = [&](const std::string& end) {
        std::string text;
        char c;
        pollfd ready{output[0], POLLIN, 0};
        while (text.size() < end.size() || text.compare(text.size() - end.size(), end.size(), end) != 0) {
            if (poll(&ready, 1, 10000) != 1 || read(output[0], &c, 1) != 1)
                break;
            text += c;
        }
        return text;
    };
    const std::string first = "$x = 20\n$x + 1\n";
    ASSERT_EQ(write(input[1], first.data(), first.size()), ssize_t(first.size()));
    EXPECT_EQ(readUntil("21\n"), "> $x + 1\n21\n"); // answered while the script is still open
    ASSERT_EQ(write(input[1], "$x * 2\n", 7), 7);
    close(input[1]);
    EXPECT_EQ(readUntil("\n40\n"), "> $x * 2\n40\n");
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(output[0]);
}

} // namespace
} // namespace vellhost
