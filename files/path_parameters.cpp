/*
 * Turns plug-in path parameters into XFileSpec records, from text paths, ".X" folder codes,
 * "mac:/" reference lines and binary containers. ResolvePathParameter chooses between a reference
 * line, a folder code that ResolveFolderCode turns into a system folder or a chosen item, and a
 * path relative to the shared globals' default folder. GetFileSpecParameter reads a parameter by
 * index: text goes through ResolvePathParameter first, and a binary value's lines are resolved
 * against the database's folder. Choosing with a panel goes through the appkit responder. Besides
 * the status they return, ResolveFolderCode and ChooseWithPanel can leave their answer in the
 * shared result text or error result.
 */
#include "files/path_parameters.h"

#include "core/globals.h"
#include "core/mouse_position.h"
#include "core/parameters.h"
#include "core/plugin_strings.h"
#include "core/result_text.h"
#include "files/file_status.h"
#include "files/fs_ref.h"
#include "files/path_parsers.h"
#include "files/path_utilities.h"
#include "files/path_writers.h"
#include "files/system_folders.h"
#include "hostapi/host.h"
#include "platform/appkit/responder.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vell {
namespace {

// SetErrorResult reports this number and message for an unknown folder letter; the caller then
// gets kFolderCodeReported, which marks the error as already reported.
constexpr int32_t kErrorUnknownFolderCode = 20103;
constexpr const char* kUnknownFolderCodeMessage =
    "Unrecognized code - must be A, D, F, O, P, R, S, T, U, V, X, @, d, m, p, or v";
constexpr int kChoosePromptStringId = 1000;
constexpr size_t kMaxChosenNameBytes = 1023;
constexpr size_t kMaxParameterPathBytes = 1023;
constexpr size_t kMaxReferenceTextBytes = 511;
constexpr size_t kMaxReferenceLineBytes = 1023;
// Returned when the database path begins with "fmnet", and when reference lines are empty and
// there is no base folder.
constexpr int32_t kHostedDatabase = 1;
// Returned by GetFileSpecParameter when a binary parameter holds binary data.
constexpr int32_t kContainerIsNoReference = -1;

// The default folder of relative paths; an empty record while there is no globals record.
XFileSpec DefaultFolder() {
    // The record is copied, so later changes to the globals do not reach a record already
    // returned.
    VELLARIONGLOBALS* globals = SharedGlobals();
    return globals != nullptr ? globals->defaultFolder : XFileSpec();
}

bool EndsWithSeparator(std::string_view text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// The line of the text that holds the first "mac:/", up to the carriage return behind it.
std::string ReferenceLine(const std::string& text, size_t macAt) {
    // For example, with text "x\rmac:/a/b\ry" and macAt 2, start becomes 2 and end 10, which gives
    // "mac:/a/b".
    size_t end = text.find_first_of("\r\n", macAt);
    size_t start = text.find_last_of("\r\n", macAt);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The part of a parameter's text that is resolved: the reference line that holds "mac:/", else the text
// up to its first carriage return.
std::string TextToResolve(const std::string& text) {
    if (size_t macAt = text.find("mac:/"); macAt != std::string::npos)
        return ReferenceLine(text, macAt);
    std::string cut = text;
    CutAtCR(cut);
    return cut;
}

bool IsReferenceLine(const std::string& text) {
    return text.find("mac:/") != std::string::npos;
}

// The status of MakeFSRef is returned unchanged when the path cannot become a reference; out is
// then left untouched.
int32_t RecordFromChosenPath(const std::string& path, XFileSpec& out) {
    FSRef ref;
    if (int32_t status = MakeFSRef(path, ref); status != kFileOK)
        return status;
    return FileSpecFromFSRef(out, ref);
}

std::u16string ChoosePrompt() {
    std::u16string prompt = LocalizedString(kChoosePromptStringId);
    return prompt.empty() ? std::u16string(u"Choose") : prompt;
}

int32_t ChooseWithPanel(char code, const std::string& text, XFileSpec& out) {
    std::u16string prompt = ChoosePrompt();
    std::optional<std::u16string> message;
    // The panel message is the text after its first three characters, so ".V/Pick one" shows "Pick
    // one"; a text such as ".V/" shorter than four bytes shows no message.
    if (text.size() >= 4) {
        std::string utf8 = text.substr(3);
        message = host::Text(std::string_view(utf8)).ToU16();
    }
    const char16_t* messageText = message ? message->c_str() : nullptr;
    std::string path;
    // 'U' answers the chosen folder itself. Any other code chooses a file: out becomes the file's
    // parent, and the file's name goes into the result text as UTF-8.
    if (code == 'U') {
        if (int32_t status = ChooseFolderPanel(path, nullptr, messageText, prompt.c_str()); status != kFileOK)
            return status;
        return RecordFromChosenPath(path, out);
    }
    if (int32_t status = ChooseFilePanel(path, nullptr, messageText, prompt.c_str()); status != kFileOK)
        return status;
    XFileSpec file;
    int32_t status = RecordFromChosenPath(path, file);
    if (status != kFileOK)
        return status;
    std::string name = FileSpecItemName(file);
    // A name over 1023 bytes fails before out or the result text is touched.
    if (name.size() > kMaxChosenNameBytes)
        return kFileNameTooLong;
    out = file;
    FileSpecToParent(out);
    SetResultText(name.c_str(), kUTF8Encoding);
    return kFileOK;
}

std::optional<SystemFolder> FolderOfCode(char code) {
    // Two letters share a folder here ('O' and 'd', 'X' and 't'); any letter not listed answers
    // nullopt.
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

// The lines of a reference text, ending at CR, LF or CR LF; empty lines are left out.
std::vector<std::string> ReferenceLines(const std::string& text) {
    // Lines end at CR, LF or CR LF, and a CR LF pair is counted once: "a\r\nb\n\nc" gives "a", "b"
    // and "c".
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

} // namespace

int32_t FileSpecFromReferenceLines(const std::string& text, const XFileSpec* base, XFileSpec& out) {
    out.Clear();
    // The 511-byte limit is checked on the whole text before it is split, and out has already been
    // cleared.
    if (text.size() > kMaxReferenceTextBytes)
        return kFileNameTooLong;
    const XFileSpec none;
    std::vector<std::string> lines = ReferenceLines(text);
    // With no lines, out stays empty: kFileOK when a base was given, kHostedDatabase when not.
    if (lines.empty())
        return base != nullptr ? kFileOK : kHostedDatabase;
    int32_t status = kFileOK;
    // The first line that resolves wins. When none does, the status of the last line tried is
    // returned, and a line over 1023 bytes gives kFileNameTooLong without stopping the later
    // lines.
    for (const std::string& line : lines) {
        if (line.size() > kMaxReferenceLineBytes) {
            status = kFileNameTooLong;
            continue;
        }
        XFileSpec candidate;
        // Without a base, lines are resolved against the empty record none.
        status = FileSpecFromText(candidate, line.c_str(), base != nullptr ? *base : none);
        if (status == kFileOK) {
            out = candidate;
            return kFileOK;
        }
    }
    return status;
}

int32_t ResolveFMStylePath(XFileSpec& out, const char* text, const XFileSpec& base) {
    // A leading '/' makes the text absolute and the base is not used; any other text, null
    // included, goes to FileSpecFromFMPath relative to base.
    if (text != nullptr && text[0] == '/')
        return FileSpecFromAbsoluteFMPath(out, text, false);
    return FileSpecFromFMPath(out, text, &base, false);
}

int32_t ResolvePathParameter(XFileSpec& out, const HostData* parameter, bool* endsWithSeparator) {
    host::ConstDataRef data(parameter);
    // A non-text parameter is refused only when it holds binary data; an empty container is read
    // as text.
    if (data.GetNativeType() != kNativeText && data.GetBinaryData().GetCount() > 0)
        return kContainerHasData;
    const std::string used = TextToResolve(DataToCString(parameter));
    int32_t status;
    if (IsReferenceLine(used)) {
        status = FileSpecFromAbsoluteFMPath(out, used.c_str(), true);
    } else if (used.size() >= 1 && used[0] == '.' && (used.size() < 2 || used[1] != '.')) {
        XFileSpec folder;
        status = ResolveFolderCode(used, folder);
        if (status == kFileOK) {
            if (used.size() >= 3 && used[2] == '/')
                status = ResolveFMStylePath(out, used.c_str() + 3, folder);
            else
                out = folder;
        }
    } else {
        status = ResolveFMStylePath(out, used.c_str(), DefaultFolder());
    }
    // The flag is only ever set to true here, so the caller must start it at false.
    if (endsWithSeparator != nullptr && EndsWithSeparator(used))
        *endsWithSeparator = true;
    return status;
}

bool IsEmptyPathParameter(const HostData* parameter) {
    host::ConstDataRef data(parameter);
    if (data.GetNativeType() != kNativeText && data.GetBinaryData().GetCount() > 0)
        return false; // a container with data
    // A text such as "\rrest" counts as empty, because only the part before its first carriage
    // return is resolved.
    return TextToResolve(DataToCString(parameter)).empty();
}

int32_t ResolveFolderCode(const std::string& text, XFileSpec& out) {
    // The code is the second character; a lone "." gives '\0' and ends up as an unknown code that
    // is reported.
    char code = text.size() >= 2 ? text[1] : '\0';
    if (code == 'R')
        return FileSpecFromPOSIXPath(out, "/");
    if (code == 'U' || code == 'V')
        return ChooseWithPanel(code, text, out);
    // 'W' fails as a parameter error, and no error result is set for it.
    if (code == 'W')
        return kFileParameterError;
    std::optional<SystemFolder> folder = FolderOfCode(code);
    if (!folder) {
        SetErrorResult(kErrorUnknownFolderCode, kUnknownFolderCodeMessage, kNativeEncoding);
        return kFolderCodeReported;
    }
    std::string path;
    if (int32_t status = FindSystemFolder(*folder, path); status != kFileOK)
        return status;
    return RecordFromChosenPath(path, out);
}

int32_t GetDatabaseFileSpec(XFileSpec& out) {
    out.Clear();
    // A missing or empty database path answers kFileNoMemory.
    std::optional<std::string> path = GetFilePath();
    if (!path || path->empty())
        return kFileNoMemory;
    // For a hosted ("fmnet") database, out stays the record cleared above.
    if (path->compare(0, 5, "fmnet") == 0)
        return kHostedDatabase;
    return FileSpecFromAbsoluteFMPath(out, path->c_str(), true);
}

int32_t GetDatabaseFolderSpec(XFileSpec& out) {
    const int32_t status = GetDatabaseFileSpec(out);
    // kFileNotFound still gives the parent, so the folder of a database file that cannot be found
    // is used.
    if (status != kFileOK && status != kFileNotFound)
        return status;
    FileSpecToParent(out);
    return kFileOK;
}

int32_t GetFileSpecParameter(const HostDataVect* parms, uint32_t index, XFileSpec& out) {
    if (index >= ParameterCount(parms))
        return kFileParameterError;
    host::ConstDataRef data = host::ConstDataVectRef(parms).At(index);
    int32_t type = data.GetNativeType();
    // A resolved text is accepted only when it also converts to reference text; otherwise the raw
    // text, limited to 1023 bytes, is read as an absolute path.
    if (type == kNativeText) {
        XFileSpec resolved;
        if (ResolvePathParameter(resolved, data.get()) == kFileOK) {
            std::string ignored;
            if (FileSpecToReferenceText(resolved, ignored, "movie") == kFileOK) {
                out = resolved;
                return kFileOK;
            }
        }
        std::string text = DataToCString(data.get());
        if (text.size() > kMaxParameterPathBytes)
            return kFileNameTooLong;
        return FileSpecFromAbsoluteFMPath(out, text.c_str(), true);
    }
    // A binary value passes only when it is not empty and its binary data count is 0; its text is
    // then read as reference lines.
    if (type != kNativeBinary || data.IsEmpty())
        return kFileParameterError;
    if (data.GetBinaryData().GetCount() > 0)
        return kContainerIsNoReference;
    // Relative lines are resolved against the database's folder; a hosted database has none.
    XFileSpec base;
    // kHostedDatabase is not an error here: its lines are resolved with no base.
    const int32_t folderStatus = GetDatabaseFolderSpec(base);
    if (folderStatus != kFileOK && folderStatus != kHostedDatabase)
        return folderStatus;
    return FileSpecFromReferenceLines(DataToCString(data.get()), folderStatus == kFileOK ? &base : nullptr,
                                      out);
}

// Only filesOnly decides between choosing a file and choosing a folder; a dismissed chooser
// answers kUserCanceled and leaves path unchanged.
int32_t RunOpenPanel(std::string& path, const XFileSpec*, const char16_t*, const char16_t*, bool filesOnly) {
    // The panel opens nowhere in particular and shows nothing: the responder answers it.
    std::optional<std::string> chosen = filesOnly ? appkit::ChooseFile() : appkit::ChooseFolder();
    if (!chosen)
        return kUserCanceled;
    path = *chosen;
    return kFileOK;
}

int32_t ChooseFolderPanel(std::string& path, const XFileSpec* start, const char16_t* message,
                          const char16_t* prompt) {
    return RunOpenPanel(path, start, message, prompt, false);
}

int32_t ChooseFilePanel(std::string& path, const XFileSpec* start, const char16_t* message,
                        const char16_t* prompt) {
    return RunOpenPanel(path, start, message, prompt, true);
}

int32_t ChooseItemToFileSpec(XFileSpec& out, const XFileSpec* start, const char16_t* message,
                             const char16_t* prompt) {
    // The start record is copied before it is moved to its parent, so the caller's record is
    // unchanged.
    std::optional<XFileSpec> folder;
    if (start != nullptr) {
        folder.emplace(*start);
        FileSpecToParent(*folder);
    }
    std::string path;
    if (int32_t status = ChooseFilePanel(path, folder ? &*folder : nullptr, message, prompt);
        status != kFileOK)
        return status;
    return FileSpecFromPOSIXPath(out, path.c_str());
}

size_t UTF16Length(const char16_t* text) {
    // A null text has length 0.
    return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

} // namespace vell
