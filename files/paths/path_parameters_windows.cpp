// The folder codes of the Windows tree: the folder of the code (folder_codes.h) as a record. ".V" starts
// its dialog in the default folder and makes the chosen file's name the result text.
#include "base/error_codes.h"
#include "core/handlers/result_text.h"
#include "core/shared/globals.h"
#include "files/paths/fs_ref.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_writers.h"
#include "platform/windows/folder_codes.h"

#include <optional>
#include <string>

namespace vell::files {
namespace {

// The default folder's Windows path where ".V" opens its dialog; none while there is no default folder.
Result<std::optional<std::string>> DialogStartFolder() {
    VELLARIONGLOBALS* globals = SharedGlobals();
    if (globals == nullptr || globals->defaultFolder.volume.empty())
        return std::optional<std::string>();
    std::string path;
    if (Status status = FileSpecToNativePath(globals->defaultFolder, path); !status)
        return status;
    return std::optional<std::string>(path);
}

} // namespace

Status ResolveFolderCode(const std::string& text, XFileSpec& out) {
    std::optional<std::string> start;
    if (text.size() >= 2 && text[1] == 'V') {
        Result<std::optional<std::string>> folder = DialogStartFolder();
        if (!folder)
            return folder.status();
        start = *folder;
    }
    Result<windows::FolderCodeTarget> target = windows::ResolveFolderCodePath(text, start);
    if (!target)
        return target.status();
    // As with the standard folders of other platforms, whether the folder exists is not reported: the
    // recycle bin of a drive, for one, may not have been made yet.
    (void)FileSpecFromFSRef(out, FSRef{target->folder});
    if (target->chosenName)
        SetResultText(target->chosenName->c_str(), kUTF8Encoding);
    return err::kNoError;
}

} // namespace vell::files
