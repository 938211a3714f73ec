/*
 * Moves an item into a freedesktop trash on the item's own device. MoveToTrash reaches the item
 * through ResolveItemPlace, takes its device, and lets FindTrash pick the home trash when it lies
 * on that device, or else the "/.Trash-<uid>" folder at the top of the item's file system. For
 * each candidate name it first claims a .trashinfo record with O_EXCL, then renames the item into
 * files/ without replacing anything. A failed rename removes the record again. The record's Path
 * is relative to the file system top for a top-level trash, and absolute for the home trash.
 */
#include "files/operations/trash.h"

#include "base/error_codes.h"
#include "base/file_place.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "files/operations/file_tree.h"
#include "files/paths/path_utilities.h"
#include "files/paths/system_folders.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::files {
namespace {

constexpr int kMaxNameAttempts = 1000;

// Letters, digits, '/', '-', '_', '.' and '~' stay as they are; every other byte becomes %XX in
// upper-case hex, so a space is "%20" and byte 0xC3 is "%C3".
std::string PercentEncoded(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The top folder of the file system that holds the folder: the last folder upwards on its device.
std::optional<std::string> TopOfFileSystem(std::string folder, dev_t device) {
    // Walks upwards until the parent lies on another device. For example, /mnt/usb/docs on its own
    // device below /mnt gives "/mnt/usb". A failing stat answers nullopt and leaves errno for the
    // caller.
    for (;;) {
        if (folder == "/")
            return folder;
        std::string up = PathDirName(folder.c_str());
        struct stat info;
        if (stat(up.c_str(), &info) != 0)
            return std::nullopt;
        if (info.st_dev != device)
            return folder;
        folder = up;
    }
}

struct TrashPlace {
    std::string folder;
    std::string top; // for a trash at the top of a file system: the folder that paths are relative to
};

// The trash for an item on the device; its files/ and info/ folders exist afterwards.
Status FindTrash(const std::string& itemFolder, dev_t device, TrashPlace& place) {
    // The home trash's files/ and info/ folders are created even when the trash then turns out to
    // lie on another device and is not used.
    std::optional<std::string> home = TrashFolder();
    if (home) {
        Status status = MakeFolders(*home + "/files", 0700);
        if (status.ok())
            status = MakeFolders(*home + "/info", 0700);
        struct stat info;
        if (status.ok() && stat(home->c_str(), &info) == 0 && info.st_dev == device) {
            place = TrashPlace{*home, ""};
            return err::kNoError;
        }
    }
    std::optional<std::string> top = TopOfFileSystem(itemFolder, device);
    if (!top)
        return ErrnoToOSErr(errno);
    // A top of "/" gives "/.Trash-<uid>" rather than "//.Trash-<uid>".
    std::string folder = (*top == "/" ? "" : *top) + "/.Trash-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return ErrnoToOSErr(errno);
    struct stat info;
    // lstat is used so that a link with the trash's name is not followed; the check below then
    // refuses it.
    if (lstat(folder.c_str(), &info) != 0)
        return ErrnoToOSErr(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || info.st_dev != device)
        return ErrnoToOSErr(EPERM); // not a trash of ours: nothing goes there
    if (Status status = MakeFolders(folder + "/files", 0700); !status.ok())
        return status;
    if (Status status = MakeFolders(folder + "/info", 0700); !status.ok())
        return status;
    place = TrashPlace{folder, *top};
    return err::kNoError;
}

// Attempt 1 keeps the name. Later attempts go before the last dot: "a.txt" becomes "a.2.txt",
// while "README" and ".bashrc", whose only dot is first, become "README.2" and ".bashrc.2".
std::string CandidateName(const std::string& name, int attempt) {
    if (attempt == 1)
        return name;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name + "." + std::to_string(attempt);
    return name.substr(0, dot) + "." + std::to_string(attempt) + name.substr(dot);
}

std::string DeletionDate() {
    // Local time with no zone; the text stays empty when localtime_r fails.
    time_t now = time(nullptr);
    struct tm local;
    char text[32] = "";
    if (localtime_r(&now, &local) != nullptr)
        strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace

Status MoveToTrash(const std::string& path) {
    const std::string given = WithoutTrailingSeparators(path);
    const std::string givenName = PathBaseName(given.c_str());
    // Trailing separators are stripped first, so "/a/b/" is treated as "/a/b". Relative paths, the
    // root, "." and ".." are refused.
    if (given.empty() || given[0] != '/' || givenName == "/" || givenName == "." || givenName == "..")
        return err::kParamError;
    // The item is reached as every item to be changed is (base/file_place.h): another user's link in a
    // sticky folder is not followed on the way to it.
    FilePlace place;
    if (const int error = ResolveItemPlace(given, place))
        return error == EISDIR ? Status(err::kParamError) : Status(WriteErrorToOSErr(error));
    const std::string& name = place.name;
    const std::string& folder = place.folderPath;
    const std::string item = (folder == "/" ? "" : folder) + "/" + name;
    const UniqueFd& from = place.folder;
    struct stat info;
    if (Status status = StatAt(from.Get(), name, info); !status.ok())
        return status;

    TrashPlace trash;
    if (Status status = FindTrash(folder, info.st_dev, trash); !status.ok())
        return status;
    UniqueFd files = OpenFolder(trash.folder + "/files", true);
    UniqueFd infos = OpenFolder(trash.folder + "/info", true);
    if (!files.Valid() || !infos.Valid())
        return ErrnoToOSErr(errno);

    // A top-level trash records the path relative to its top: with top "/mnt/usb", the item
    // "/mnt/usb/docs/a" is recorded as "docs/a", and with top "/" only the leading slash is
    // dropped.
    std::string recorded =
        trash.top.empty() ? item : item.substr(trash.top == "/" ? 1 : trash.top.size() + 1);
    std::string record =
        "[Trash Info]\nPath=" + PercentEncoded(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
    // Creating the record with O_EXCL claims the name in info/. If files/ already holds that name,
    // the rename fails with EEXIST, the record is removed, and the next name is tried, up to 1000
    // of them.
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        std::string candidate = CandidateName(name, attempt);
        std::string infoName = candidate + ".trashinfo";
        UniqueFd infoFile(openat(infos.Get(), infoName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.Valid()) {
            if (errno == EEXIST)
                continue;
            return ErrnoToOSErr(errno);
        }
        // A short write removes the partial record, so no .trashinfo is left without its item.
        if (!WriteAll(infoFile.Get(), record.data(), record.size()).Complete(record.size())) {
            int32_t status = ErrnoToOSErr(errno);
            unlinkat(infos.Get(), infoName.c_str(), 0);
            return status;
        }
        if (RenameNoReplace(from.Get(), name, files.Get(), candidate) == 0)
            return err::kNoError;
        int error = errno;
        unlinkat(infos.Get(), infoName.c_str(), 0);
        if (error != EEXIST)
            return ErrnoToOSErr(error);
    }
    return ErrnoToOSErr(EEXIST);
}

} // namespace vell::files
