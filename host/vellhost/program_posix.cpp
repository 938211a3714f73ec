/*
 * Finds the POSIX start-up facts: the arguments as given, the program file from the /proc/self/exe
 * link, and a shared file made by mkstemp.
 */
#include "program.h"

#include <stdlib.h>
#include <unistd.h>

namespace vellhost {

// Skips argv[0], so argc 1 gives an empty vector.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path ProgramFile() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

std::filesystem::path MakeSharedFile(const std::string& prefix) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    // mkstemp replaces the XXXXXX in place, so `pattern` ends up holding the created file's name.
    std::string pattern = (folder / (prefix + "-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data()); // made anew, readable and writable by its owner only
    if (fd < 0)
        return {};
    ::close(fd);
    // The descriptor is closed, but the file stays for the caller to use and remove.
    return pattern;
}

} // namespace vellhost
