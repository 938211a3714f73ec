// For the program's tests: running a program, and what differs in its texts between the platforms.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vellhost {

// Runs the program arguments[0] with the rest as its arguments, its standard output and error into the
// files; answers its exit status, or -1 when it could not be run or did not exit by itself.
int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& out,
               const std::filesystem::path& err);

// A file reference of this platform: the calculation, and what the program prints for it.
struct ReferenceExample {
    const char* expression;
    const char* printed;
};
ReferenceExample PlatformReferenceExample();

// The message of File ( "/nonexistent/a.jpg" ), whose folder is missing.
std::string MissingFolderMessage();

// What Get ( FilePath ) answers by default in this folder.
std::string DefaultFilePathIn(const std::filesystem::path& folder);

} // namespace vellhost
