// The Windows forms of the folder codes (".D", ".T", ".V:Pick a file" ...): the folder that the code's
// letter names, as a Windows path. The shared path code makes the file-location record from it.
//
// The letters: A program files, D desktop, O and d documents, P roaming application data, S the system
// folder, W the Windows folder, @ downloads, m music, p pictures, v videos, t the recycle bin's known
// folder (which has no path: its status), X the recycle bin (its known folder, else the current user's
// folder in "C:\$Recycle.Bin"), F the folder of the running program, R the root of the system's drive,
// T the temporary folder, U a folder the user chooses, V a file the user chooses (the result is its
// folder, and its name is handed out). For U and V the text behind a ":" after the letter is the
// dialog's title. When the responder's answer file is set (VELLARION_ANSWERS), its "choose-folder" and
// "choose-file" answers stand in for the person and no dialog is shown.
//
// Statuses: 0; 20103 with its message for an unknown letter (the error result of the handler); -128 a
// cancelled dialog; -35 a system folder outside a drive; -1410 a chosen name above 1024 bytes; a known
// folder that cannot be read gives the low 16 bits of the system's status; other failures the system's
// error.
#pragma once

#include "base/status.h"

#include <optional>
#include <string>
#include <string_view>

namespace vell::windows {

struct FolderCodeTarget {
    std::string folder;                    // UTF-8, ending in "\"
    std::optional<std::string> chosenName; // ".V": the chosen file's name (UTF-8)
};

// The folder of the code text. defaultFolder (UTF-8 Windows path) is where the ".V" dialog starts; a
// default folder that cannot be converted answers that status and shows no dialog.
Result<FolderCodeTarget> ResolveFolderCodePath(std::string_view code,
                                               const std::optional<std::string>& defaultFolder);

} // namespace vell::windows
