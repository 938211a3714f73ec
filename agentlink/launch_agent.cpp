#include "agentlink/launch_agent.h"

#include "base/io.h"
#include "base/unique_fd.h"

#include <plist/plist.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vell::link {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Reads a whole file of at most kMaxPropertyListSize bytes, not following a final symbolic link.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid())
        return std::nullopt;
    std::string text(kMaxPropertyListSize + 1, '\0');
    IoOutcome read = ReadAll(fd.Get(), text.data(), text.size());
    if (read.error != 0 || read.done > kMaxPropertyListSize)
        return std::nullopt;
    text.resize(read.done);
    return text;
}

Plist ReadDictionary(const std::string& path) {
    std::optional<std::string> text = ReadSmallFile(path);
    if (!text || text->empty())
        return nullptr;
    plist_t node = nullptr;
    plist_from_xml(text->data(), static_cast<uint32_t>(text->size()), &node);
    Plist dict(node);
    if (!dict || plist_get_node_type(dict.get()) != PLIST_DICT)
        return nullptr;
    return dict;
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
        char* value = nullptr;
        plist_get_string_val(item, &value);
        arguments.emplace_back(value != nullptr ? value : "");
        std::free(value);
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

// A list the user alone may change: owned by this user, written by no one else.
bool OnlyOursToWrite(const struct stat& st) {
    return st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool WriteAtomically(const std::string& path, const std::string& text) {
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text.data(), text.size()).Complete(text.size());
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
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

bool InstallAndLoadLaunchdPlist(const std::string& bundleFolder) {
    std::string templatePath = bundleFolder + "/" + kAgentLaunchdPlistName;
    std::string installed = InstalledPropertyListPath();
    if (bundleFolder.empty() || installed.empty() || !IsExistingFile(templatePath))
        return false;

    struct stat st {};
    if (::lstat(installed.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return false; // a folder, a link or anything else that is not the list
        if (OnlyOursToWrite(st)) {
            Plist dict = ReadDictionary(installed);
            if (dict && ProgramArguments(dict.get()) && !WaitsForDebugger(dict.get()))
                return true; // kept as it is
        }
    }

    Plist dict = ReadDictionary(templatePath);
    std::string agent = bundleFolder + "/" + kAgentProgramName;
    if (!dict || !IsExistingFile(agent))
        return false;
    plist_t arguments = plist_new_array();
    plist_array_append_item(arguments, plist_new_string(agent.c_str()));
    plist_dict_set_item(dict.get(), "ProgramArguments", arguments);
    if (plist_dict_get_item(dict.get(), "WaitForDebugger") != nullptr)
        plist_dict_remove_item(dict.get(), "WaitForDebugger");

    std::error_code error;
    std::filesystem::create_directories(LaunchAgentsFolder(), error);
    if (error)
        return false;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict.get(), &xml, &length);
    if (xml == nullptr)
        return false;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return WriteAtomically(installed, text);
}

std::optional<std::vector<std::string>> ReadAgentProgramArguments() {
    std::string installed = InstalledPropertyListPath();
    struct stat st {};
    if (installed.empty() || ::lstat(installed.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !OnlyOursToWrite(st))
        return std::nullopt;
    Plist dict = ReadDictionary(installed);
    if (!dict)
        return std::nullopt;
    return ProgramArguments(dict.get());
}

} // namespace vell::link
