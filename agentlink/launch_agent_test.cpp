// The launch-agent property list: installed from the bundle's template, kept when valid, rebuilt when it
// names a missing program or another than the bundle's agent, asks to wait for a debugger or may be
// written by others.
#include "agentlink/launch_agent.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

namespace vell::agentlink {
namespace {

using namespace std::string_literals;

// Returns the whole file's text. Tests compare it with an expected list to tell a kept file from a
// rewritten one.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The arguments are `program` then "-x", and `extra` goes after the array inside the dict. A kept
// list therefore reads back with two arguments, while a rebuilt one has only the agent:
// List("/bin/true") gives {"/bin/true", "-x"}.
std::string List(const std::string& program, const std::string& extra = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key>"
           "<string>org.vellarion.Toxwell32</string><key>ProgramArguments</key><array><string>" +
           program + "</string><string>-x</string></array>" + extra + "</dict></plist>\n";
}

// Each test gets a fresh temporary root with a bundle that holds the template and the agent
// program. XDG_CONFIG_HOME points into that root, so the launch-agents folder is
// root/config/LaunchAgents.
class LaunchAgentList : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's inside the array itself, which is why a writable char array is
        // used and not a literal.
        char pattern[] = "/tmp/vellarion-launch-XXXXXX";
        root_ = ::mkdtemp(pattern);
        bundle_ = root_ + "/Vellarion.bundle";
        std::filesystem::create_directories(bundle_);
        // The template asks to wait for a debugger, carries an extra key and names a bare program.
        // This lets the first test see the debugger key removed, the other key kept and the
        // arguments replaced.
        std::ofstream(bundle_ + "/" + kAgentLaunchdPlistName)
            << List("Toxwell32", "<key>WaitForDebugger</key><true/><key>Keep</key><string>me</string>");
        std::ofstream(bundle_ + "/" + kAgentProgramName) << "agent";
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        // This runs after setenv because the path is derived from XDG_CONFIG_HOME.
        installed_ = InstalledPropertyListPath();
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(root_);
    }

    // Writes a list directly, without InstallAndLoadLaunchdPlist. The folder is forced to 0700 so
    // that only the list's contents and its own mode decide whether it is valid, and chmod after
    // writing sets the mode whatever the umask gave the new file.
    void Install(const std::string& text, mode_t mode = 0600) {
        std::filesystem::create_directories(LaunchAgentsFolder());
        ::chmod(LaunchAgentsFolder().c_str(), 0700); // whatever the umask
        std::ofstream(installed_) << text;
        ::chmod(installed_.c_str(), mode);
    }

    std::string Agent() const { return bundle_ + "/" + kAgentProgramName; }

    std::string root_, bundle_, installed_;
};

TEST_F(LaunchAgentList, IsWrittenFromTheTemplateWithTheBundlesAgent) {
    EXPECT_EQ(installed_, root_ + "/config/LaunchAgents/" + kAgentLaunchdPlistName);
    // The template's bare "Toxwell32" and its "-x" are both replaced by the bundle's agent path
    // alone.
    ASSERT_TRUE(InstallAndLoadLaunchdPlist(bundle_));
    std::optional<std::vector<std::string>> arguments = ReadAgentProgramArguments();
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, std::vector<std::string>{Agent()}); // the template's arguments are replaced
    std::string text = ReadText(installed_);
    EXPECT_EQ(text.find("WaitForDebugger"), std::string::npos);
    EXPECT_NE(text.find("<key>Keep</key>"), std::string::npos); // other keys as the template has them
    struct stat st {};
    ASSERT_EQ(::stat(installed_.c_str(), &st), 0);
    // A result of 0 for mode & 077 means neither the group nor others have any permission.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(LaunchAgentList, AValidListIsKept) {
    // The bundle's agent under another name is the same program.
    const std::string otherName = root_ + "/agent-link";
    // The link is another name for the agent's file, so IsBundleAgent accepts it as the same
    // program.
    ASSERT_EQ(::symlink(Agent().c_str(), otherName.c_str()), 0);
    for (const std::string& program : {Agent(), otherName}) {
        Install(List(program));
        ASSERT_TRUE(InstallAndLoadLaunchdPlist(bundle_)) << program;
        // Byte-for-byte equality shows the list was not rewritten.
        EXPECT_EQ(ReadText(installed_), List(program));
        EXPECT_EQ(*ReadAgentProgramArguments(), (std::vector<std::string>{program, "-x"}));
    }
}

// In each case InstallAndLoadLaunchdPlist must still succeed, and the list it leaves names the
// agent alone, without "-x". Mode 0622 lets the group and others write. The "s" suffix makes
// std::string literals that keep their embedded zero byte, which a plain char pointer would end
// at.
TEST_F(LaunchAgentList, IsRebuiltWhenItCannotBeUsedAsItIs) {
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
    } cases[] = {
        {"missing program", List("/no/such/agent"), 0600},
        {"another program (another install's agent)", List("/bin/true"), 0600},
        {"program is a folder", List("/tmp"), 0600},
        {"waits for a debugger", List(Agent(), "<key>WaitForDebugger</key><true/>"), 0600},
        {"writable by others", List(Agent()), 0622},
        {"not a property list", "garbage", 0600},
        {"no arguments", "<plist version=\"1.0\"><dict></dict></plist>", 0600},
        {"larger than the limit", List(Agent(), std::string(kMaxPropertyListSize, ' ')), 0600},
        {"a zero byte in the program", List(Agent() + "\0/x"s), 0600},
        {"a zero byte in an argument", List(Agent() + "</string><string>a\0b"s), 0600},
    };
    for (const Case& c : cases) {
        // Install truncates the list that the previous case rebuilt, so each case starts from its
        // own text.
        Install(c.text, c.mode);
        ASSERT_TRUE(InstallAndLoadLaunchdPlist(bundle_)) << c.name;
        std::optional<std::vector<std::string>> arguments = ReadAgentProgramArguments();
        ASSERT_TRUE(arguments) << c.name;
        EXPECT_EQ(*arguments, std::vector<std::string>{Agent()}) << c.name;
    }
}

TEST_F(LaunchAgentList, ItsFoldersAreTheUsersAloneWhateverTheUmask) {
    // With a umask of 0, folders made with ordinary modes would be writable by all. The umask is
    // restored before any assertion, so a failure cannot leave it at 0.
    mode_t saved = ::umask(0);
    bool installed = InstallAndLoadLaunchdPlist(bundle_);
    ::umask(saved);
    ASSERT_TRUE(installed);
    for (const std::string& folder : {root_ + "/config", LaunchAgentsFolder()}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

// A list naming /bin/true is readable in a valid folder, because reading does not ask for the
// bundle's agent. After each change to the folder, reading and installing must both refuse, and
// the list must stay as it was.
TEST_F(LaunchAgentList, IsNeitherReadNorWrittenInAFolderOthersMayChange) {
    const std::string folder = LaunchAgentsFolder();
    struct Case {
        const char* name;
        std::function<bool()> change; // false: the case cannot be made here
    } cases[] = {
        {"the group may write", [&] { return ::chmod(folder.c_str(), 0770) == 0; }},
        {"all may write", [&] { return ::chmod(folder.c_str(), 0777) == 0; }},
        {"all may write, sticky", [&] { return ::chmod(folder.c_str(), 01777) == 0; }},
        {"another user's", [&] { return ::getuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0; }},
        {"a link to a folder of ours",
         [&] {
             // Moves the real folder aside and puts a link in its place; the list is still
             // reachable through the link.
             return ::rename(folder.c_str(), (folder + ".real").c_str()) == 0 &&
                    ::symlink((folder + ".real").c_str(), folder.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        // Removing config undoes the previous case, including the moved folder and the link.
        std::filesystem::remove_all(root_ + "/config");
        Install(List("/bin/true"));
        // Checked first, so the later refusal is due to the change alone.
        ASSERT_TRUE(ReadAgentProgramArguments()) << c.name;
        if (!c.change()) {
            std::cout << "skipped: " << c.name << "\n";
            continue;
        }
        EXPECT_FALSE(ReadAgentProgramArguments()) << c.name;
        EXPECT_FALSE(InstallAndLoadLaunchdPlist(bundle_)) << c.name;
        EXPECT_EQ(ReadText(installed_), List("/bin/true")) << c.name; // nothing written into it
    }
}

TEST_F(LaunchAgentList, FailsWhenItCannotBeInstalled) {
    // The cases build on one another: first a folder where the list goes, then no agent program,
    // then no template as well.
    std::filesystem::create_directories(installed_); // a folder where the list goes
    EXPECT_FALSE(InstallAndLoadLaunchdPlist(bundle_));
    std::filesystem::remove(installed_);
    std::filesystem::remove(bundle_ + "/" + kAgentProgramName);
    EXPECT_FALSE(InstallAndLoadLaunchdPlist(bundle_)); // no agent to name
    std::filesystem::remove(bundle_ + "/" + kAgentLaunchdPlistName);
    EXPECT_FALSE(InstallAndLoadLaunchdPlist(bundle_)); // no template
    const char* home = std::getenv("HOME");
    std::string savedHome = home != nullptr ? home : "";
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::unsetenv("HOME");
    EXPECT_EQ(LaunchAgentsFolder(), "");
    // HOME is restored only if it was set; TearDown unsets XDG_CONFIG_HOME.
    if (home != nullptr)
        ::setenv("HOME", savedHome.c_str(), 1);
}

// Opening a FIFO for reading could block until a writer came. Here both calls must return false,
// and the FIFO must be neither read nor replaced.
TEST_F(LaunchAgentList, AFifoInPlaceOfAListIsNotWaitedFor) {
    Install(List("/bin/true"));
    std::filesystem::remove(installed_);
    ASSERT_EQ(::mkfifo(installed_.c_str(), 0600), 0);
    EXPECT_FALSE(ReadAgentProgramArguments());
    EXPECT_FALSE(InstallAndLoadLaunchdPlist(bundle_)); // not replaced either

    std::filesystem::remove(installed_);
    const std::string templatePath = bundle_ + "/" + kAgentLaunchdPlistName;
    std::filesystem::remove(templatePath);
    // With a FIFO as the template, installing fails and no list is written.
    ASSERT_EQ(::mkfifo(templatePath.c_str(), 0600), 0);
    EXPECT_FALSE(InstallAndLoadLaunchdPlist(bundle_));
    EXPECT_FALSE(std::filesystem::exists(installed_));
}

} // namespace
} // namespace vell::agentlink
