/*
 * Holds the POSIX test helpers. RunProgram spawns a child with posix_spawn, with output and error
 * sent to files that the child opens, and waits for it. The other helpers give the Linux forms of
 * the texts.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "run_program_test.h"

extern char** environ;

namespace vellhost {

int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& out,
               const std::filesystem::path& err) {
    // posix_spawn needs mutable char* arguments, so it gets copies that outlive the call.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child creates or truncates the files with mode 0600 before the program starts.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int status = -1;
    // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int wait = 0;
        // A child killed by a signal did not exit by itself, so the status stays -1.
        if (waitpid(pid, &wait, 0) == pid && WIFEXITED(wait))
            status = WEXITSTATUS(wait);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

ReferenceExample PlatformReferenceExample() {
    return {"FileRef ( \"/home/a/b.txt\" )", "size:0,0\nfile:b.txt\nfilemac:/Linux/home/a/b.txt\n"};
}

std::string MissingFolderMessage() {
    return "File: cannot open \"/nonexistent/a.jpg\": No such file or directory";
}

std::string DefaultFilePathIn(const std::filesystem::path& folder) {
    // The folder "/home/a" gives "file:/Linux/home/a/Untitled.fmp12".
    return "file:/Linux" + folder.string() + "/Untitled.fmp12";
}

} // namespace vellhost
