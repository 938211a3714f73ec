// The folder codes of the Linux tree: the standard folders of system_folders.h, the root "/" and the
// panels of the responder.
#include "base/error_codes.h"
#include "core/handlers/result_text.h"
#include "core/identity/plugin_strings.h"
#include "files/paths/fs_ref.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_parsers.h"
#include "files/paths/system_folders.h"
#include "hostapi/host.h"

#include <optional>
#include <string>

namespace vell::files {
namespace {

// Status message paired with kUnusableParameter for a code taken neither by ResolveFolderCode's
// own branches nor by FolderOfCode.
constexpr const char* kUnknownFolderCodeMessage =
    "Unrecognized code - must be A, D, F, O, P, R, S, T, U, V, X, @, d, m, p, or v";
constexpr int kChoosePromptStringId = 1000;
constexpr size_t kMaxChosenNameBytes = 1023;

// The chosen path goes through MakeFSRef, so the record names the real path of an existing item. A
// missing item answers MakeFSRef's status, as when a chosen folder does not exist.
Status RecordFromChosenPath(const std::string& path, XFileSpec& out) {
    FSRef ref;
    if (Status status = MakeFSRef(path, ref); !status.ok())
        return status;
    return FileSpecFromFSRef(out, ref);
}

std::u16string ChoosePrompt() {
    // Falls back to "Choose" when the localized string is empty.
    std::u16string prompt = LocalizedString(kChoosePromptStringId);
    return prompt.empty() ? std::u16string(u"Choose") : prompt;
}

Status ChooseWithPanel(char code, const std::string& text, XFileSpec& out) {
    std::u16string prompt = ChoosePrompt();
    std::optional<std::u16string> message;
    // The message is the text from its fourth character: ".VPick a picture" gives "Pick a
    // picture". For ".U/b.jpg" the same "b.jpg" is both the message and, in ResolvePathParameter,
    // the path under the chosen folder.
    if (text.size() >= 4) {
        std::string utf8 = text.substr(3);
        message = host::Text(std::string_view(utf8)).ToU16();
    }
    const char16_t* messageText = message ? message->c_str() : nullptr;
    std::string path;
    if (code == 'U') {
        if (Status status = ChooseFolderPanel(path, nullptr, messageText, prompt.c_str()); !status.ok())
            return status;
        return RecordFromChosenPath(path, out);
    }
    // Any code other than 'U' reaching here, that is 'V', opens the file panel.
    if (Status status = ChooseFilePanel(path, nullptr, messageText, prompt.c_str()); !status.ok())
        return status;
    XFileSpec file;
    Status status = RecordFromChosenPath(path, file);
    if (!status.ok())
        return status;
    // The name is checked before out or the result text change, so a name over 1023 bytes leaves
    // both untouched.
    std::string name = FileSpecItemName(file);
    if (name.size() > kMaxChosenNameBytes)
        return err::kNameTooLong;
    out = file;
    FileSpecToParent(out);
    SetResultText(name.c_str(), kUTF8Encoding);
    return err::kNoError;
}

std::optional<SystemFolder> FolderOfCode(char code) {
    // 'O' and 'd' both map to Documents, and 'X' and 't' both to Trash.
    switch (code) {
    case 'A':
        return SystemFolder::Applications;
    case 'D':
        return SystemFolder::Desktop;
    case 'O':
    case 'd':
        return SystemFolder::Documents;
    case 'P':
        return SystemFolder::Preferences;
    case 'S':
        return SystemFolder::System;
    case 'T':
        return SystemFolder::Temporary;
    case 'X':
    case 't':
        return SystemFolder::Trash;
    case '@':
        return SystemFolder::Downloads;
    case 'm':
        return SystemFolder::Music;
    case 'p':
        return SystemFolder::Pictures;
    case 'v':
        return SystemFolder::Movies;
    case 'F':
        return SystemFolder::HostApplication;
    default:
        return std::nullopt;
    }
}

} // namespace

Status ResolveFolderCode(const std::string& text, XFileSpec& out) {
    // A text of one character, ".", gives code '\0' and so the unknown-code status.
    char code = text.size() >= 2 ? text[1] : '\0';
    if (code == 'R')
        return FileSpecFromPOSIXPath(out, "/");
    if (code == 'U' || code == 'V')
        return ChooseWithPanel(code, text, out);
    // 'W' is refused with a bare kParamError and no message.
    if (code == 'W')
        return err::kParamError;
    std::optional<SystemFolder> folder = FolderOfCode(code);
    if (!folder)
        return Status(err::kUnusableParameter, kUnknownFolderCodeMessage);
    std::string path;
    // FindSystemFolder gives a path that is then checked for existence through MakeFSRef.
    if (Status status = FindSystemFolder(*folder, path); !status.ok())
        return status;
    return RecordFromChosenPath(path, out);
}

} // namespace vell::files
