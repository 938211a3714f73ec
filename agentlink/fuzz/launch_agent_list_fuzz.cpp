// Fuzzes the launch-agent property list, in a sandbox with a bundle that holds the agent program: the
// input is the installed list (first byte even) or the bundle's template (odd), the rest its text. What
// reads back must name an existing program; an install from a valid template must leave a list that
// names the bundle's agent alone and that the next install keeps as it is.
#include "agentlink/launch_agent.h"
#include "testing/file_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vell;

std::unique_ptr<vell::testing::Sandbox> sandbox;

fs::path Bundle() {
    return sandbox->Root() / "bundle";
}

std::string Agent() {
    return (Bundle() / agentlink::kAgentProgramName).string();
}

const char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>Label</key><string>org.vellarion.Toxwell32</string>"
    "<key>ProgramArguments</key><array><string>/nowhere</string></array></dict></plist>\n";

void WritePrivate(const fs::path& path, const std::string& text) {
    vell::testing::WriteFile(path, text);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

bool NamesAnExistingFile(const std::optional<std::vector<std::string>>& arguments) {
    struct stat st {};
    return arguments && !arguments->empty() && ::stat((*arguments)[0].c_str(), &st) == 0 &&
           !S_ISDIR(st.st_mode);
}

ino_t InstalledInode() {
    struct stat st {};
    return ::lstat(agentlink::InstalledPropertyListPath().c_str(), &st) == 0 ? st.st_ino : 0;
}

void FuzzInstalledList(const std::string& text) {
    WritePrivate(Bundle() / agentlink::kAgentLaunchdPlistName, kTemplate);
    fs::create_directories(agentlink::LaunchAgentsFolder());
    WritePrivate(agentlink::InstalledPropertyListPath(), text);
    const std::optional<std::vector<std::string>> read = agentlink::ReadAgentProgramArguments();
    if (read && !NamesAnExistingFile(read))
        std::abort();
    if (!agentlink::InstallAndLoadLaunchdPlist(Bundle().string()))
        std::abort();
    const std::optional<std::vector<std::string>> installed = agentlink::ReadAgentProgramArguments();
    if (installed != read && installed != std::vector<std::string>{Agent()})
        std::abort();
}

void FuzzTemplate(const std::string& text) {
    WritePrivate(Bundle() / agentlink::kAgentLaunchdPlistName, text);
    std::error_code ignored;
    fs::remove(agentlink::InstalledPropertyListPath(), ignored);
    if (!agentlink::InstallAndLoadLaunchdPlist(Bundle().string())) {
        if (fs::exists(agentlink::InstalledPropertyListPath(), ignored))
            std::abort();
        return;
    }
    if (agentlink::ReadAgentProgramArguments() != std::vector<std::string>{Agent()})
        std::abort();
    const ino_t written = InstalledInode();
    if (!agentlink::InstallAndLoadLaunchdPlist(Bundle().string()) || InstalledInode() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sandbox = std::make_unique<vell::testing::Sandbox>();
    fs::create_directories(Bundle());
    vell::testing::WriteFile(Agent(), "#!/bin/sh\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        FuzzInstalledList(text);
    else
        FuzzTemplate(text);
    return 0;
}
