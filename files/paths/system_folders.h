// The system's and the user's standard folders. The user's folders are the XDG user folders (from
// $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Desktop, $HOME/Documents ...), created when missing;
// the trash is the freedesktop trash.
//
// Settings (environment variables):
//   VELLARION_TRASH_FOLDER  the trash folder (holding files/ and info/); $XDG_DATA_HOME/Trash when
//                           unset or empty, $HOME/.local/share/Trash without XDG_DATA_HOME. Only an
//                           absolute path is used.
#pragma once

#include "base/status.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vell::files {

enum class SystemFolder {
    Applications,    // /usr/share/applications
    Desktop,         // XDG_DESKTOP_DIR
    Documents,       // XDG_DOCUMENTS_DIR
    Preferences,     // $XDG_CONFIG_HOME, else $HOME/.config
    System,          // /usr
    Temporary,       // $TMPDIR, else /tmp
    Trash,           // the trash's files/ folder
    Downloads,       // XDG_DOWNLOAD_DIR
    Music,           // XDG_MUSIC_DIR
    Pictures,        // XDG_PICTURES_DIR
    Movies,          // XDG_VIDEOS_DIR
    HostApplication, // the folder that holds the running host program
};

// path := the folder's absolute path; the user's folders are created (mode 0700) when missing.
// Answers 0, -108 when HOME is needed and not set, or the errno status of a folder that is missing or
// cannot be made.
Status FindSystemFolder(SystemFolder folder, std::string& path);

// In the Windows tree the folders are the known folders of the folder codes (Applications the program
// files, Preferences the roaming application data, Trash the recycle bin), none of them created; the
// two functions below belong to the Linux tree's freedesktop trash and have no Windows form.

// The trash folder (holding files/ and info/), not created; none without HOME or setting.
std::optional<std::string> TrashFolder();

// Creates the folder and its missing parents with the mode; answers 0 or the errno status. An existing
// folder is fine; an existing item that is no folder fails with -1407.
Status MakeFolders(const std::string& path, unsigned mode);

} // namespace vell::files
