// The agent's launch-agent property list: installed from the bundle's template into the user's
// launch-agents folder ($XDG_CONFIG_HOME/LaunchAgents, else ~/.config/LaunchAgents), and read back for
// the agent's program and its arguments. Loading and unloading it with the system's launch service has
// no meaning here: the plug-in starts the agent itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vell::agentlink {

// Settings.
inline constexpr char kAgentServiceName[] = "org.vellarion.Toxwell32";
inline constexpr char kHostApiServiceName[] = "org.vellarion.plugin.hostapi";
inline constexpr char kAgentLaunchdPlistName[] = "org.vellarion.Toxwell32.plist";
inline constexpr char kAgentProgramName[] = "Toxwell32";

// Property lists larger than this are not read.
inline constexpr size_t kMaxPropertyListSize = 1024 * 1024;

// The user's launch-agents folder; "" when neither XDG_CONFIG_HOME nor HOME names an absolute folder.
std::string LaunchAgentsFolder();
// The installed property list's path; "" without a launch-agents folder.
std::string InstalledPropertyListPath();

// The agent program in the bundle.
std::string BundleAgentPath(const std::string& bundleFolder);
// Whether `program` is the bundle's agent program (the same file, under whatever name).
bool IsBundleAgent(const std::string& program, const std::string& bundleFolder);

// Keeps a valid installed property list, or writes it anew from the bundle's template (temporary file and
// rename): its "ProgramArguments" become the bundle's agent program alone and "WaitForDebugger" is
// removed. The launch-agents folder and its missing parents are created for this user alone (0700). An
// installed list is valid when it is a regular file of ours that no one else may write, its first
// program argument names this bundle's agent program (not that of another install or build tree), and
// it does not ask to wait for a debugger. False when the template, the agent program or the folder is
// missing, when the folder is not ours or others may write it, when a folder or another kind of file stands
// where the list goes, or when it cannot be written.
bool InstallAndLoadLaunchdPlist(const std::string& bundleFolder);

// The installed list's program and arguments, when its first element names an existing file that is not
// a folder. The list is opened without following a link and checked on its descriptor: a regular file
// of ours that no one else may write, in a launch-agents folder of ours that no one else may write.
std::optional<std::vector<std::string>> ReadAgentProgramArguments();

} // namespace vell::agentlink
