#include "agentlink/launch_agent.h"

#include "base/io.h"
#include "base/unique_fd.h"
#include "core/log/log.h"

#include <plist/plist.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vell::agentlink {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Owned by this user and written by no one else.
bool OnlyOursToWrite(const struct stat& st) {
    return st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reads the whole regular file behind the descriptor, at most kMaxPropertyListSize bytes.
std::optional<std::string> ReadSmallFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(kMaxPropertyListSize))
        return std::nullopt;
    size_t size = static_cast<size_t>(st.st_size);
    std::string text(size + 1, '\0'); // one byte more tells a file that grew meanwhile
    IoOutcome read = ReadAll(fd, text.data(), text.size());
    if (read.error != 0 || read.done > size)
        return std::nullopt;
    text.resize(read.done);
    return text;
}

Plist ParseDictionary(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return nullptr;
    plist_t node = nullptr;
    plist_from_xml(text->data(), static_cast<uint32_t>(text->size()), &node);
    Plist dict(node);
    if (!dict || plist_get_node_type(dict.get()) != PLIST_DICT)
        return nullptr;
    return dict;
}

// The bundle's template, not following a final symbolic link.
Plist ReadTemplate(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    return fd.Valid() ? ParseDictionary(ReadSmallFile(fd.Get())) : nullptr;
}

// Creates the folder and its missing parents for this user alone (never more open than 0700, whatever
// the umask).
bool CreateFolders(const std::string& folder) {
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        std::string part = folder.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            return true;
    }
}

// The launch-agents folder itself (not a link in its place), when it is this user's and no one else may
// write it: a list in a folder that others can write could be swapped for one that names any program.
UniqueFd OpenLaunchAgentsFolder() {
    std::string path = LaunchAgentsFolder();
    if (path.empty())
        return {};
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.Valid() || ::fstat(folder.Get(), &st) != 0)
        return {};
    if (!OnlyOursToWrite(st)) {
        LogPrintf(3, "Vellarion: the launch-agents folder %s may be written by others; it is not used.",
                  path.c_str());
        return {};
    }
    return folder;
}

// The installed list in the folder, checked on the descriptor it is read from: a regular file (not a
// link) of this user's that no one else may write.
Plist ReadInstalledList(int folder) {
    UniqueFd fd(::openat(folder, kAgentLaunchdPlistName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || !OnlyOursToWrite(st))
        return nullptr;
    return ParseDictionary(ReadSmallFile(fd.Get()));
}

std::optional<std::vector<std::string>> ProgramArguments(plist_t dict) {
    plist_t array = plist_dict_get_item(dict, "ProgramArguments");
    if (array == nullptr || plist_get_node_type(array) != PLIST_ARRAY || plist_array_get_size(array) == 0)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (uint32_t i = 0; i < plist_array_get_size(array); ++i) {
        plist_t item = plist_array_get_item(array, i);
        if (plist_get_node_type(item) != PLIST_STRING)
            return std::nullopt;
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(item, &length);
        std::string argument = value != nullptr ? std::string(value, length) : std::string();
        // A program argument cannot hold a zero byte: such a list names nothing that can be started.
        if (argument.find('\0') != std::string::npos)
            return std::nullopt;
        arguments.push_back(std::move(argument));
    }
    if (!IsExistingFile(arguments[0]))
        return std::nullopt;
    return arguments;
}

bool WaitsForDebugger(plist_t dict) {
    plist_t flag = plist_dict_get_item(dict, "WaitForDebugger");
    if (flag == nullptr)
        return false;
    if (plist_get_node_type(flag) != PLIST_BOOLEAN)
        return true;
    uint8_t value = 0;
    plist_get_bool_val(flag, &value);
    return value != 0;
}

// Writes the text to a new file of the folder, for this user alone, and renames it over `name`.
bool WriteAtomically(int folder, const char* name, const std::string& text) {
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        uint32_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            return false;
        temporary = std::string(".") + name + "." + std::to_string(random);
        fd.Reset(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.Valid() && errno != EEXIST)
            return false;
    }
    if (!fd.Valid())
        return false;
    bool ok = ::fchmod(fd.Get(), 0600) == 0 &&
              WriteAll(fd.Get(), text.data(), text.size()).Complete(text.size()) && ::fsync(fd.Get()) == 0;
    ok = ::close(fd.Release()) == 0 && ok;
    if (ok && ::renameat(folder, temporary.c_str(), folder, name) == 0)
        return true;
    ::unlinkat(folder, temporary.c_str(), 0);
    return false;
}

} // namespace

std::string LaunchAgentsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/LaunchAgents";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/LaunchAgents";
    return "";
}

std::string InstalledPropertyListPath() {
    std::string folder = LaunchAgentsFolder();
    return folder.empty() ? "" : folder + "/" + kAgentLaunchdPlistName;
}

std::string BundleAgentPath(const std::string& bundleFolder) {
    return bundleFolder + "/" + kAgentProgramName;
}

bool IsBundleAgent(const std::string& program, const std::string& bundleFolder) {
    struct stat named {};
    struct stat own {};
    return !bundleFolder.empty() && ::stat(program.c_str(), &named) == 0 &&
           ::stat(BundleAgentPath(bundleFolder).c_str(), &own) == 0 && named.st_dev == own.st_dev &&
           named.st_ino == own.st_ino;
}

bool InstallAndLoadLaunchdPlist(const std::string& bundleFolder) {
    std::string templatePath = bundleFolder + "/" + kAgentLaunchdPlistName;
    std::string folderPath = LaunchAgentsFolder();
    if (bundleFolder.empty() || folderPath.empty() || !IsExistingFile(templatePath) ||
        !CreateFolders(folderPath))
        return false;
    UniqueFd folder = OpenLaunchAgentsFolder();
    if (!folder.Valid())
        return false;

    struct stat st {};
    if (::fstatat(folder.Get(), kAgentLaunchdPlistName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            return false; // a folder, a link or anything else that is not the list
        Plist installed = ReadInstalledList(folder.Get());
        std::optional<std::vector<std::string>> arguments =
            installed ? ProgramArguments(installed.get()) : std::nullopt;
        if (arguments && IsBundleAgent(arguments->front(), bundleFolder) &&
            !WaitsForDebugger(installed.get()))
            return true; // kept as it is
    }

    Plist dict = ReadTemplate(templatePath);
    std::string agent = BundleAgentPath(bundleFolder);
    if (!dict || !IsExistingFile(agent))
        return false;
    plist_t arguments = plist_new_array();
    plist_array_append_item(arguments, plist_new_string(agent.c_str()));
    plist_dict_set_item(dict.get(), "ProgramArguments", arguments);
    if (plist_dict_get_item(dict.get(), "WaitForDebugger") != nullptr)
        plist_dict_remove_item(dict.get(), "WaitForDebugger");

    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict.get(), &xml, &length);
    if (xml == nullptr)
        return false;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return WriteAtomically(folder.Get(), kAgentLaunchdPlistName, text);
}

std::optional<std::vector<std::string>> ReadAgentProgramArguments() {
    UniqueFd folder = OpenLaunchAgentsFolder();
    if (!folder.Valid())
        return std::nullopt;
    Plist dict = ReadInstalledList(folder.Get());
    if (!dict)
        return std::nullopt;
    return ProgramArguments(dict.get());
}

} // namespace vell::agentlink
