/*
 * Finds the system's and the user's standard folders on Linux from fixed paths, environment
 * variables, the user-dirs.dirs file and /proc/self/exe. FindSystemFolder sends each folder code
 * to one of several paths: a plain existence check, an XDG base folder, the trash's files folder,
 * or UserFolder, which prefers the user-dirs.dirs entry and falls back to a sub-folder of home.
 * Folders that belong to the user are created with mode 0700 through MakeFolders; system folders
 * are only checked. A missing home folder is reported as kMemoryFull.
 */
#include "files/paths/system_folders.h"

#include "base/environment.h"
#include "base/error_codes.h"
#include "files/paths/path_utilities.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vell::files {
namespace {

// Longer lines are skipped whole, not cut short.
constexpr size_t kMaxUserDirsFileLine = 4096;

// An absolute folder from an XDG variable, else the home folder's sub-folder.
std::optional<std::string> XdgBaseFolder(const char* variable, const char* homeSubfolder) {
    // A relative value is ignored and the home sub-folder is used instead.
    if (std::optional<std::string> value = GetNonEmptyEnv(variable); value && value->front() == '/')
        return value;
    std::optional<std::string> home = GetHomeFolderPath();
    if (!home)
        return std::nullopt;
    return *home + "/" + homeSubfolder;
}

// The value of XDG_<key>_DIR in user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
std::optional<std::string> UserDirsValue(const std::string& key, const std::string& home) {
    std::optional<std::string> config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    if (!config)
        return std::nullopt;
    std::ifstream file(*config + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_" + key + "_DIR=\"";
    std::optional<std::string> found;
    // Every matching line is read, so the last one wins. A missing file gives an empty stream and
    // no value.
    while (std::getline(file, line)) {
        if (line.size() > kMaxUserDirsFileLine || line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value;
        bool closed = false;
        for (size_t i = prefix.size(); i < line.size(); ++i) {
            // A backslash keeps the next character, so "My \"Music\"" reads as My "Music". A value
            // without its closing quote is dropped.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed)
            continue;
        // "$HOME" counts only when it stands alone or is followed by "/". With home "/home/u",
        // "$HOME/Music" gives "/home/u/Music"; "$HOMEX" matches neither branch and is dropped.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            found = home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    return found;
}

Status UserFolder(const char* key, const char* defaultName, std::string& path) {
    std::optional<std::string> home = GetHomeFolderPath();
    if (!home)
        return err::kMemoryFull;
    std::optional<std::string> configured = UserDirsValue(key, *home);
    path = configured ? *configured : *home + "/" + defaultName;
    return MakeFolders(path, 0700);
}

// stat follows links, so a link to a folder counts as a folder. The output path is set only on
// success.
Status ExistingFolder(const std::string& candidate, std::string& path) {
    struct stat info;
    if (stat(candidate.c_str(), &info) != 0)
        return ErrnoToOSErr(errno);
    if (!S_ISDIR(info.st_mode))
        return err::kNotAFolder;
    path = candidate;
    return err::kNoError;
}

Status HostApplicationFolder(std::string& path) {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return ErrnoToOSErr(errno);
    // readlink writes no terminator; one byte of the buffer was kept back for it.
    buffer[static_cast<size_t>(length)] = '\0';
    return ExistingFolder(PathDirName(buffer.data()), path);
}

} // namespace

std::optional<std::string> TrashFolder() {
    // The setting takes priority over the XDG folders. A relative setting gives no trash at all
    // rather than the default.
    if (std::optional<std::string> setting = GetNonEmptyEnv("VELLARION_TRASH_FOLDER"))
        return setting->front() == '/' ? setting : std::nullopt;
    std::optional<std::string> data = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
    if (!data)
        return std::nullopt;
    return *data + "/Trash";
}

Status MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty() || path[0] != '/')
        return err::kParamError;
    // Walks every prefix that ends before a "/": "/a/b/c" visits "/a", "/a/b", then the whole path
    // once find gives npos. With doubled slashes, prefixes ending in "/" are skipped.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        struct stat info;
        // Only missing components are made. EEXIST is tolerated in case the folder appears between
        // stat and mkdir.
        if (!part.empty() && part.back() != '/' && stat(part.c_str(), &info) != 0 &&
            mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return ErrnoToOSErr(errno);
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    // Catches an existing item that is no folder, which answers kNotAFolder.
    if (stat(path.c_str(), &info) != 0)
        return ErrnoToOSErr(errno);
    return S_ISDIR(info.st_mode) ? err::kNoError : err::kNotAFolder;
}

Status FindSystemFolder(SystemFolder folder, std::string& path) {
    switch (folder) {
    case SystemFolder::Applications:
        return ExistingFolder("/usr/share/applications", path);
    case SystemFolder::System:
        return ExistingFolder("/usr", path);
    case SystemFolder::Temporary: {
        const std::optional<std::string> temporary = GetNonEmptyEnv("TMPDIR");
        // A relative TMPDIR is ignored; the temporary folder is checked but never created.
        return ExistingFolder(temporary && temporary->front() == '/' ? *temporary : "/tmp", path);
    }
    case SystemFolder::Preferences: {
        std::optional<std::string> config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
        if (!config)
            return err::kMemoryFull;
        path = *config;
        return MakeFolders(path, 0700);
    }
    case SystemFolder::Trash: {
        std::optional<std::string> trash = TrashFolder();
        if (!trash)
            return err::kMemoryFull;
        // Only files/ is created here; info/ is left as it is.
        path = *trash + "/files";
        return MakeFolders(path, 0700);
    }
    case SystemFolder::Desktop:
        return UserFolder("DESKTOP", "Desktop", path);
    case SystemFolder::Documents:
        return UserFolder("DOCUMENTS", "Documents", path);
    case SystemFolder::Downloads:
        return UserFolder("DOWNLOAD", "Downloads", path);
    case SystemFolder::Music:
        return UserFolder("MUSIC", "Music", path);
    case SystemFolder::Pictures:
        return UserFolder("PICTURES", "Pictures", path);
    case SystemFolder::Movies:
        return UserFolder("VIDEOS", "Videos", path);
    case SystemFolder::HostApplication:
        return HostApplicationFolder(path);
    }
    // Reached only for a value outside the enum's cases.
    return err::kParamError;
}

} // namespace vell::files
