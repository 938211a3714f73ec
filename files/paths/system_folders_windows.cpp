// The standard folders of the Windows tree: the known folders of the folder codes (folder_codes.h), as
// Windows paths without their trailing separator (a drive's root keeps it: "C:\").
#include "files/paths/system_folders.h"

#include "base/error_codes.h"
#include "platform/windows/folder_codes.h"

namespace vell::files {
namespace {

char CodeLetter(SystemFolder folder) {
    switch (folder) {
    case SystemFolder::Applications:
        return 'A';
    case SystemFolder::Desktop:
        return 'D';
    case SystemFolder::Documents:
        return 'O';
    case SystemFolder::Preferences:
        return 'P';
    case SystemFolder::System:
        return 'S';
    case SystemFolder::Temporary:
        return 'T';
    case SystemFolder::Trash:
        return 'X';
    case SystemFolder::Downloads:
        return '@';
    case SystemFolder::Music:
        return 'm';
    case SystemFolder::Pictures:
        return 'p';
    case SystemFolder::Movies:
        return 'v';
    case SystemFolder::HostApplication:
        return 'F';
    }
    return '\0';
}

} // namespace

Status FindSystemFolder(SystemFolder folder, std::string& path) {
    const char letter = CodeLetter(folder);
    if (letter == '\0')
        return err::kParamError;
    Result<windows::FolderCodeTarget> target = windows::ResolveFolderCodePath(std::string{'.', letter}, {});
    if (!target)
        return target.status();
    path = target->folder;
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return err::kNoError;
}

} // namespace vell::files
