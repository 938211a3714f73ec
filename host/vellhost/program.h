// What the program learns of its own start on this platform: its command line and its file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vellhost {

// The arguments after the program's name, as UTF-8. Also makes the standard output and error streams
// write their bytes unchanged (no line-end translation).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The running program's file; empty when the system does not say.
std::filesystem::path ProgramFile();

// A new empty file of this user's own in the temporary folder, for what the host shares with the
// processes that it starts; empty when none can be made, and where the platform shares nothing so.
std::filesystem::path MakeSharedFile(const std::string& prefix);

} // namespace vellhost
