// The Windows form of the folder codes: the known folders, the system's drive and the shell's dialogs of
// windows/folder_codes.h, as records.
#include "core/globals.h"
#include "core/result_text.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_parsers.h"
#include "files/paths/path_writers.h"
#include "windows/folder_codes.h"

#include <optional>

namespace vell {
namespace {

// The default folder as a Windows path, where the ".V" dialog starts; none while there is none.
std::optional<std::string> DefaultFolderPath() {
    VELLARIONGLOBALS* globals = SharedGlobals();
    std::string path;
    if (globals == nullptr || globals->defaultFolder.volume.empty() ||
        FileSpecToNativePath(globals->defaultFolder, path) != err::kNoError)
        return std::nullopt;
    return path;
}

} // namespace

Status ResolveFolderCode(const std::string& text, XFileSpec& out) {
    Result<windows::FolderCodeTarget> target = windows::ResolveFolderCodePath(text, DefaultFolderPath());
    if (!target)
        return target.status();
    if (Status status = FileSpecFromWindowsPath(out, target->folder.c_str()); status != err::kNoError)
        return status;
    if (target->chosenName)
        SetResultText(target->chosenName->c_str(), kUTF8Encoding);
    return err::kNoError;
}

} // namespace vell
